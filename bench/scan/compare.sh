#!/usr/bin/env bash
# Times dunmere-scan (everything search, with its default read-ahead and with --threads 1) against
# its peers (du, ncdu, gdu, duc index) on a 200,000-file tree with warm caches, and on one folder of
# 200,000 files, where every file is a row (the row cost per row is printed), and prints the ratios
# and the peak memory of the scans.
#
# usage: bench/scan/compare.sh [BUILD_DIR [WORK_DIR]]
#   BUILD_DIR  a build with dunmere-scan and dunmere-make-tree (default: build; made when missing)
#   WORK_DIR   where the test trees are made once and kept (default: /tmp/dunmere-bench)
#
# Goals: dunmere-scan at most 0.65 x `du -s` and ahead of gdu, ncdu and duc; with --threads 1 at
# most 1.0 x `du -s`; the folder of 200,000 files at most 1.0 x du; a tree of 200 top-level folders within 1.2 x the same
# number of files under 2 top-level folders; at most 32 MB of peak memory above the scan of an
# empty folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
work=$(realpath -m "${2:-/tmp/dunmere-bench}")
files=200000

missing=()
for tool in hyperfine ncdu gdu duc python3; do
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
# One folder of 200,000 empty files: every file a row of the report.
if [ ! -d "$work/flat" ]; then
  mkdir -p "$work/flat.tmp"
  (cd "$work/flat.tmp" && seq -f 'file%06g.dat' 1 "$files" | xargs touch)
  mv "$work/flat.tmp" "$work/flat"
fi

cd "$work"
hyperfine --warmup 2 --runs 10 -N --export-json "$work/times.json" \
  --prepare "rm -f '$work/duc.db'" \
  -n dunmere-scan "$scan --quiet --format tsv top2" \
  -n "dunmere-scan --threads 1" "$scan --quiet --format tsv --threads 1 top2" \
  -n "du -s" "du -s top2" \
  -n ncdu "ncdu -0 -o /dev/null top2" \
  -n gdu "gdu -n -p top2" \
  -n "duc index" "duc index -q -d '$work/duc.db' top2" \
  -n "dunmere-scan top200" "$scan --quiet --format tsv top200" \
  -n "dunmere-scan flat" "$scan --quiet --format tsv flat" \
  -n "dunmere-scan --threads 1 flat" "$scan --quiet --format tsv --threads 1 flat" \
  -n "dunmere-scan empty" "$scan --quiet --format tsv empty" \
  -n "du -s flat" "du -s flat" \
  -n "find flat" "find flat -printf '%s\t%T@\t%C@\t%A@\t%h\t%f\n'" \
  -n "ncdu flat" "ncdu -0 -o /dev/null flat"

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
tree_kb=$(peak "$scan" --quiet --format tsv top2)
one_kb=$(peak "$scan" --quiet --format tsv --threads 1 top2)
empty_kb=$(peak "$scan" --quiet --format tsv empty)
flat_kb=$(peak "$scan" --quiet --format tsv flat)
du_kb=$(peak du -s top2)
ncdu_kb=$(peak ncdu -0 -o /dev/null top2)
gdu_kb=$(peak gdu -n -p top2)

python3 - "$work/times.json" "$tree_kb" "$one_kb" "$empty_kb" "$flat_kb" "$du_kb" "$ncdu_kb" \
  "$gdu_kb" "$files" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
mean = {name: r["mean"] for name, r in runs.items()}
cpu = {name: r["user"] + r["system"] for name, r in runs.items()}
ours = mean["dunmere-scan"]
print()
print("%-30s %10s %10s %16s %16s" % ("", "mean (s)", "cpu (s)", "dunmere / it",
                                      "--threads 1 / it"))
for name in ["dunmere-scan", "dunmere-scan --threads 1", "du -s", "ncdu", "gdu", "duc index"]:
    print("%-30s %10.3f %10.3f %15.2fx %15.2fx" % (name, mean[name], cpu[name], ours / mean[name],
                                                   mean["dunmere-scan --threads 1"] / mean[name]))
wide = mean["dunmere-scan top200"]
print("%-30s %10.3f %15.2fx  (200 top-level folders against 2)" % ("dunmere-scan top200", wide, wide / ours))
print()
flat = mean["dunmere-scan flat"]
rows = int(sys.argv[9])
print("one folder of %d files (every file a row):" % rows)
for name in ["dunmere-scan flat", "dunmere-scan --threads 1 flat", "du -s flat", "find flat", "ncdu flat"]:
    print("%-30s %10.3f %10.3f %15.2fx" % (name, mean[name], cpu[name], flat / mean[name]))
print("row cost: %.2f us per row above the scan of an empty folder"
      % ((flat - mean["dunmere-scan empty"]) * 1e6 / rows))
tree_kb, one_kb, empty_kb, flat_kb, du_kb, ncdu_kb, gdu_kb = (int(v) for v in sys.argv[2:9])
print()
print("peak memory: %.1f MB for the tree (%.1f MB with --threads 1), %.1f MB for an empty folder, "
      "%.1f MB above (%.1f MB with --threads 1); the flat folder %.1f MB"
      % (tree_kb / 1024, one_kb / 1024, empty_kb / 1024, (tree_kb - empty_kb) / 1024,
         (one_kb - empty_kb) / 1024, flat_kb / 1024))
print("peers: du %.1f MB, ncdu %.1f MB, gdu %.1f MB" % (du_kb / 1024, ncdu_kb / 1024, gdu_kb / 1024))
PY
