#!/usr/bin/env bash
# Times dunmere-scan (everything search) against its peers on a 200,000-file tree with warm caches,
# and prints the ratios and the peak memory of the scan.
#
# usage: bench/scan/compare.sh [BUILD_DIR [WORK_DIR]]
#   BUILD_DIR  a build with dunmere-scan and dunmere-make-tree (default: build; made when missing)
#   WORK_DIR   where the test trees are made once and kept (default: /tmp/dunmere-bench)
#
# Goals: dunmere-scan at most 1.0 x `du -s`; a tree of 200 top-level folders within 1.2 x the same
# number of files under 2 top-level folders; at most 32 MB of peak memory above the scan of an
# empty folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
work=$(realpath -m "${2:-/tmp/dunmere-bench}")
files=200000

missing=()
for tool in hyperfine ncdu gdu python3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -x "$build/cli/dunmere-scan" ] || [ ! -x "$build/bench/scan/dunmere-make-tree" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target dunmere-scan dunmere-make-tree
fi
scan="$build/cli/dunmere-scan"

mkdir -p "$work"
for top in 2 200; do
  [ -d "$work/top$top" ] || "$build/bench/scan/dunmere-make-tree" "$work/top$top" "$files" "$top"
done
mkdir -p "$work/empty"

cd "$work"
hyperfine --warmup 2 --runs 10 -N --export-json "$work/times.json" \
  -n dunmere-scan "$scan --quiet --format tsv top2" \
  -n "du -s" "du -s top2" \
  -n ncdu "ncdu -0 -o /dev/null top2" \
  -n gdu "gdu -n -p top2" \
  -n "dunmere-scan top200" "$scan --quiet --format tsv top200"

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
tree_kb=$(peak "$scan" --quiet --format tsv top2)
empty_kb=$(peak "$scan" --quiet --format tsv empty)

python3 - "$work/times.json" "$tree_kb" "$empty_kb" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ours = runs["dunmere-scan"]["mean"]
print()
print("%-22s %10s %10s" % ("", "mean (s)", "ratio"))
for name in ["dunmere-scan", "du -s", "ncdu", "gdu"]:
    print("%-22s %10.3f %9.2fx" % (name, runs[name]["mean"], ours / runs[name]["mean"]))
wide = runs["dunmere-scan top200"]["mean"]
print("%-22s %10.3f %9.2fx  (200 top-level folders against 2)" % ("dunmere-scan top200", wide, wide / ours))
tree_kb, empty_kb = int(sys.argv[2]), int(sys.argv[3])
print("peak memory: %.1f MB for the tree, %.1f MB for an empty folder, %.1f MB above"
      % (tree_kb / 1024, empty_kb / 1024, (tree_kb - empty_kb) / 1024))
PY
