#!/usr/bin/env bash
# The cancel delay: the worst time between two DoEvents calls while scanning and loading, on the
# 200,000-file bench tree (warm caches) and on "/" (cold, then warm, when allowed to drop caches).
#
# usage: bench/cancel/compare.sh [BUILD_DIR [WORK_DIR]]
#   BUILD_DIR  a Release build with dunmere-cancel-delay and dunmere-make-tree (default:
#              build-release; made when missing)
#   WORK_DIR   where the bench tree is made once and kept (default: /tmp/dunmere-bench)
#
# Goal: a worst gap under 50 ms everywhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-release}")
work=$(realpath -m "${2:-/tmp/dunmere-bench}")

if [ ! -x "$build/bench/cancel/dunmere-cancel-delay" ] ||
   [ ! -x "$build/bench/scan/dunmere-make-tree" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUNMERE_BENCH=OFF \
    -DDUNMERE_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target dunmere-cancel-delay dunmere-make-tree
fi
delay="$build/bench/cancel/dunmere-cancel-delay"

mkdir -p "$work"
[ -d "$work/top2" ] || "$build/bench/scan/dunmere-make-tree" "$work/top2" 200000 2

echo "== 200,000-file tree, warm"
"$delay" "$work/top2" >/dev/null  # warms the caches
"$delay" "$work/top2"
if [ -w /proc/sys/vm/drop_caches ]; then
  echo "== / cold"
  sync
  echo 3 >/proc/sys/vm/drop_caches
  "$delay" /
fi
echo "== / warm"
"$delay" /
