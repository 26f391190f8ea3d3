#!/usr/bin/env bash
# The report control on screen against its core and against dunmere-scan:
#   - an everything scan of the 200,000-file bench tree through the widget (offscreen, events
#     pumped) against the core alone, and dunmere-scan's wall time for the same scan;
#   - a 1,000,000-row report: heap bytes per row above the core's, the first painted frame after the
#     scan's end, a header click against SortByColumn alone, painting in readable units against
#     painting the KB cells.
#
# usage: bench/widget/compare.sh [BUILD_DIR [WORK_DIR]]
#   BUILD_DIR  a Release build with benchmarks (default: build-release; made when missing)
#   WORK_DIR   where the bench tree is made once and kept (default: /tmp/dunmere-bench)
#
# Goals: widget scan at most 1.1 x dunmere-scan; at most 16 bytes per row above the core; first
# frame within 50 ms; a header click at most 1.2 x SortByColumn; painting with sizes in readable
# units at most 1.02 x painting the KB cells.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-release}")
work=$(realpath -m "${2:-/tmp/dunmere-bench}")

command -v hyperfine >/dev/null || {
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends hyperfine
}
if [ ! -x "$build/bench/widget/widget_bench" ] || [ ! -x "$build/cli/dunmere-scan" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUNMERE_BENCH=ON >/dev/null
  cmake --build "$build" -j2 --target widget_bench dunmere-scan dunmere-make-tree
fi
mkdir -p "$work"
[ -d "$work/top2" ] || "$build/bench/scan/dunmere-make-tree" "$work/top2" 200000 2

export QT_QPA_PLATFORM=offscreen
echo "== scan of $work/top2 (everything search)"
"$build/bench/widget/widget_bench" --scan "$work/top2" --repeat 5
hyperfine --warmup 2 --runs 5 -N "$build/cli/dunmere-scan --quiet --format tsv $work/top2"
echo "== report of 1,000,000 rows"
"$build/bench/widget/widget_bench" --rows 1000000 --repeat 5
