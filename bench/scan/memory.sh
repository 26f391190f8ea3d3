#!/usr/bin/env bash
# Peak memory of dunmere-scan on a tree of 1,000,000 files (the scan benchmark's generator, two
# top-level folders), each beside du, ncdu and gdu on the same tree in the same run: the
# everything scan (with its default read-ahead and with --threads 1), a size search with few
# matches, and a --type '*.*' report with every file a row (bytes per row). Every figure is
# the peak resident memory (/usr/bin/time %M) and the processor time (user + system); the
# "above empty" figures subtract the scan of an empty folder.
#
# usage: bench/scan/memory.sh [BUILD_DIR [WORK_DIR [FILES]]]
#   BUILD_DIR  a build with dunmere-scan and dunmere-make-tree (default: build; made when missing)
#   WORK_DIR   where the tree is made once and kept (default: /tmp/dunmere-bench)
#   FILES      the number of files (default: 1000000; the tree is WORK_DIR/files-FILES)
#
# Goals: the everything scan and the size search within 32 MB above the empty scan (the size
# search plus its rows); the '*.*' report at most 400 bytes per row above the empty scan.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
work=$(realpath -m "${2:-/tmp/dunmere-bench}")
files=${3:-1000000}

missing=()
for tool in ncdu gdu python3; do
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
  # Made aside and moved into place, so an interrupted run leaves no half tree behind.
  rm -rf "$work/$tree.tmp"
  "$build/bench/scan/dunmere-make-tree" "$work/$tree.tmp" "$files" 2
  mv "$work/$tree.tmp" "$work/$tree"
fi
cd "$work"

# One line per run: name, peak KB, user + system seconds, report rows.
results="$work/memory-results.txt"
: >"$results"
measure() {
  local name=$1
  shift
  local stats
  stats=$(mktemp)
  local rows
  rows=$(/usr/bin/time -o "$stats" -f "%M %U %S" "$@" |
    awk '/^# report/ { on = 1; getline; next } /^# drive/ { on = 0 } on' | wc -l)
  read -r kb user sys <"$stats"
  rm -f "$stats"
  echo "$name	$kb	$(python3 -c "print($user + $sys)")	$rows" >>"$results"
}

uptime
# Files of at least 9,400,000 KB: the generator's sparse files of up to 9 GiB make a few dozen.
measure "empty" "$scan" --format tsv empty
measure "everything" "$scan" --format tsv "$tree"
measure "everything --threads 1" "$scan" --format tsv --threads 1 "$tree"
measure "size, few matches" "$scan" --format tsv --size 9400000 --at-least "$tree"
measure "size, few matches --threads 1" "$scan" --format tsv --threads 1 --size 9400000 \
  --at-least "$tree"
measure "type *.*" "$scan" --format tsv --type '*.*' "$tree"
measure "du -s" du -s "$tree"
measure "ncdu" ncdu -0 -o /dev/null "$tree"
measure "gdu" gdu -n -p "$tree"

python3 - "$results" "$files" <<'PY'
import sys
runs = {}
for line in open(sys.argv[1]):
    name, kb, cpu, rows = line.rstrip("\n").split("\t")
    runs[name] = (int(kb), float(cpu), int(rows))
files = int(sys.argv[2])
empty = runs["empty"][0]
print()
print("%d files; peak memory (max RSS) and processor time (user + system)" % files)
print("%-32s %10s %14s %10s %8s" % ("", "peak MB", "above empty MB", "cpu s", "rows"))
for name, (kb, cpu, rows) in runs.items():
    ours = not name.split()[0] in ("du", "ncdu", "gdu")
    above = "%.1f" % ((kb - empty) / 1024) if ours else ""
    print("%-32s %10.1f %14s %10.2f %8s" % (name, kb / 1024, above, cpu, rows if ours else ""))
kb, _, rows = runs["type *.*"]
if rows:
    print("type *.*: %.0f bytes per row above the empty scan" % ((kb - empty) * 1024 / rows))
PY
