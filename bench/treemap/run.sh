#!/usr/bin/env bash
# Makes a tree of FILES files (default 1,000,000) with dunmere-make-tree once, and runs
# dunmere-treemap-bench on it: the everything scan with and without the treemap's receiver, the
# bytes per entry the tree keeps, and the layout and picture at 1600x1000, zoomed and resized.
#
# usage: bench/treemap/run.sh [BUILD_DIR [WORK_DIR [FILES]]]
#
# Goals: layout and picture of the million-file tree at most 300 ms, a zoom or resize at most
# 100 ms, at most 24 bytes per entry, the scan at most 3 % slower with the receiver.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
work=$(realpath -m "${2:-/tmp/dunmere-bench}")
files=${3:-1000000}
if [ ! -x "$build/bench/treemap/dunmere-treemap-bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j4 --target dunmere-treemap-bench dunmere-make-tree
fi
tree="$work/treemap-$files"
if [ ! -d "$tree" ]; then
  mkdir -p "$work"
  "$build/bench/scan/dunmere-make-tree" "$tree" "$files" 20
fi
"$build/bench/treemap/dunmere-treemap-bench" "$tree" 5
