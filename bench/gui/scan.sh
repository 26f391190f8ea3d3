#!/usr/bin/env bash
# A scan in the main window beside dunmere-scan's. Builds Release in BUILD_DIR (default
# build-bench-gui), makes the 200,000-file tree of bench/scan (kept in WORK_DIR, default
# /var/tmp/dunmere-bench-gui: the window's folder tree watches the folders on the way to the one
# selected, and a /tmp that other programs keep changing has it read /tmp again and again on the
# window's thread, which is not the scan's doing), then prints:
#   dunmere-scan's everything scan of the tree (tsv, and with --history, as the window records
#   every everything scan in its history), median of 10 runs after 2 warm-ups;
#   the window's scan of the same tree (offscreen, the Scan command until the report is shown,
#   median of 5 runs after one warm-up), the longest gap between two ticks of a 10 ms timer during
#   it, and how long the window's own work before the scan and after it (showing the report)
#   keeps the timer waiting.
# Goals: the window's scan at most 1.1 x dunmere-scan's time; the longest gap at most 50 ms.
#
# usage: bench/gui/scan.sh [BUILD_DIR [WORK_DIR]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(realpath -m "${1:-$root/build-bench-gui}")
work=$(realpath -m "${2:-/var/tmp/dunmere-bench-gui}")
files=200000

if ! command -v hyperfine >/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends hyperfine
fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUNMERE_TESTS=OFF \
    -DDUNMERE_BENCH=ON -DDUNMERE_WERROR=OFF >/dev/null
fi
cmake --build "$dir" -j2 --target gui_scan_bench dunmere-scan dunmere-make-tree dunmere_data \
  >/dev/null

mkdir -p "$work"
[ -d "$work/top2" ] || "$dir/bench/scan/dunmere-make-tree" "$work/top2" "$files" 2
tree=$work/top2

state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
export DUNMERE_REGISTRY_DIR=$state/registry XDG_CONFIG_HOME=$state/config
export XDG_DATA_HOME=$state/data XDG_CACHE_HOME=$state/cache
export DUNMERE_DATA_DIR=$dir/share/dunmere-analyst
"$dir/common/dunmere-register" >/dev/null 2>&1 || true

scan="$dir/cli/dunmere-scan"
hyperfine --warmup 2 --runs 10 -N --export-json "$state/times.json" \
  -n dunmere-scan "$scan --quiet --format tsv $tree" \
  -n "dunmere-scan --history" "$scan --quiet --format tsv --history $tree" >/dev/null
window=$(QT_QPA_PLATFORM=offscreen "$dir/bench/gui/gui_scan_bench" "$tree" 5)
echo "$window" | grep -v '^median-\|^longest-'

python3 - "$state/times.json" "$window" <<'PY'
import json, statistics, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
median = {name: statistics.median(r["times"]) * 1000 for name, r in runs.items()}
figures = dict(line.split(" ", 1) for line in sys.argv[2].splitlines()
               if line.startswith(("median-", "longest-")))
command = float(figures["median-command-ms"])
gap = float(figures["longest-gap-ms"])
plain = median["dunmere-scan"]
history = median["dunmere-scan --history"]
print(f"dunmere-scan {plain:.0f} ms, with --history {history:.0f} ms (medians of 10)")
print(f"window / dunmere-scan: {command / plain:.2f}; window / dunmere-scan --history: "
      f"{command / history:.2f} (goal: at most 1.10)")
print(f"longest gap between two ticks of the 10 ms timer: {gap:.1f} ms (goal: at most 50 ms)")
PY
