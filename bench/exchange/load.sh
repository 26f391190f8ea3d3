#!/usr/bin/env bash
# Reading an ncdu JSON export of 1,000,000 files: `dunmere-scan --load` (the everything report of
# its top folder; also of the export compressed with zstd, and of the tree as a gzip-compressed
# QDirStat cache file) beside `gdu -n -f` (gdu's summary of the same file) in the same run, timed
# by hyperfine, and the peak resident memory of each (/usr/bin/time %M). The "above the report"
# figure subtracts the load of an export of an empty folder, whose report is the same size.
#
# usage: bench/exchange/load.sh [BUILD_DIR [WORK_DIR [FILES]]]
#   BUILD_DIR  a build with dunmere-scan and dunmere-make-tree (default: build; made when missing)
#   WORK_DIR   where the tree and its export are made once and kept (default: /tmp/dunmere-bench)
#   FILES      the number of files (default: 1000000)
#
# Goals: the load at most 1.0x the time gdu takes; its peak memory at most 64 MB above the report.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
work=$(realpath -m "${2:-/tmp/dunmere-bench}")
files=${3:-1000000}

missing=()
for tool in ncdu gdu hyperfine python3 zstd; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -x /usr/bin/time ] || missing+=(time)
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

mkdir -p "$work" "$work/empty"
tree="files-$files"
if [ ! -d "$work/$tree" ]; then
  rm -rf "$work/$tree.tmp"
  "$build/bench/scan/dunmere-make-tree" "$work/$tree.tmp" "$files" 2
  mv "$work/$tree.tmp" "$work/$tree"
fi
cd "$work"
export="$work/$tree.json"
if [ ! -s "$export" ]; then
  ncdu -0 -e -o "$export.tmp" "$tree"
  mv "$export.tmp" "$export"
fi
[ -s "$export.zst" ] || zstd -q -3 -f "$export" -o "$export.zst"
[ -s "$work/$tree.cache.gz" ] || "$scan" --quiet --export "$work/$tree.cache.gz" "$tree" >/dev/null
[ -s empty.json ] || ncdu -0 -e -o empty.json empty
entries=$(grep -o '"name":' "$export" | wc -l)
echo "export: $entries entries, $(du -m "$export" | cut -f1) MB ($(du -m "$export.zst" | cut -f1) MB as zstd)"

hyperfine --warmup 1 --runs 5 --style basic \
  -n "dunmere-scan --load" "$scan --load $export --format tsv --quiet >/dev/null" \
  -n "dunmere-scan --load (zstd)" "$scan --load $export.zst --format tsv --quiet >/dev/null" \
  -n "dunmere-scan --load (QDirStat cache.gz)" \
  "$scan --load $work/$tree.cache.gz --format tsv --quiet >/dev/null" \
  -n "gdu -n -f" "gdu -n -f $export >/dev/null" \
  --export-json "$work/load-times.json"

peak() {
  /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -1
}
empty_kb=$(peak "$scan" --load empty.json --format tsv --quiet)
load_kb=$(peak "$scan" --load "$export" --format tsv --quiet)
zstd_kb=$(peak "$scan" --load "$export.zst" --format tsv --quiet)
cache_kb=$(peak "$scan" --load "$work/$tree.cache.gz" --format tsv --quiet)
gdu_kb=$(peak gdu -n -f "$export")

python3 - "$work/load-times.json" "$empty_kb" "$load_kb" "$zstd_kb" "$gdu_kb" "$cache_kb" <<'PY'
import json, sys
times = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
empty, load, zstd, gdu, cache = (int(v) for v in sys.argv[2:7])
print()
print("%-40s %10s %10s %16s" % ("", "mean s", "peak MB", "above report MB"))
rows = [("dunmere-scan --load", load), ("dunmere-scan --load (zstd)", zstd),
        ("dunmere-scan --load (QDirStat cache.gz)", cache), ("gdu -n -f", gdu)]
for name, kb in rows:
    above = "%.1f" % ((kb - empty) / 1024) if name.startswith("dunmere") else ""
    print("%-40s %10.2f %10.1f %16s" % (name, times[name], kb / 1024, above))
print("load / gdu: %.2fx (goal: at most 1.0x)" % (times["dunmere-scan --load"] / times["gdu -n -f"]))
PY
