#!/usr/bin/env bash
# Times dunmere-scan's filtered searches and duplicate search against peers that report the same
# facts per file, on the 200,000-file tree of the scan benchmark with warm caches, and prints the
# ratios and the memory of a report of every file.
#
# usage: bench/search/compare.sh [BUILD_DIR [WORK_DIR]]
#   BUILD_DIR  a build with dunmere-scan and dunmere-make-tree (default: build; made when missing)
#   WORK_DIR   where the test tree is made once and kept (default: /tmp/dunmere-bench, shared with
#              bench/scan/compare.sh)
#
# Goals: --type at most 1.0 x find -iname; --size and --date at most 0.8 x the equivalent find;
# --duplicates at most 0.6 x find | sort | awk; a --type '*.*' report at most 400 bytes of peak
# memory per row above the scan of an empty folder. Beside the wall-clock ratio stands the ratio of
# processor time (user + system, all threads): the type search must look at every file for the
# folder shares where find looks at the matching ones only, so on few cores its wall-clock ratio
# is bounded by that work.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
work=$(realpath -m "${2:-/tmp/dunmere-bench}")
files=200000

missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v python3 >/dev/null || missing+=(python3)
command -v fdfind >/dev/null || command -v fd >/dev/null || missing+=(fd-find)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
fd=$(command -v fdfind || command -v fd)

if [ ! -x "$build/cli/dunmere-scan" ] || [ ! -x "$build/bench/scan/dunmere-make-tree" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" -j2 --target dunmere-scan dunmere-make-tree
fi
scan="$build/cli/dunmere-scan --quiet --format tsv"

mkdir -p "$work" "$work/empty"
[ -d "$work/top2" ] || "$build/bench/scan/dunmere-make-tree" "$work/top2" "$files" 2
cd "$work"

# The same facts per file as a report row: size, the three times, the folder and the name.
facts="%s\t%T@\t%C@\t%A@\t%h\t%f\n"
# Files modified in 2015 (the generator spreads times over 2010..2024).
from=2015-01-01
to=2016-01-01
hyperfine --shell=bash --warmup 2 --runs 10 --export-json "$work/search-times.json" \
  -n "type" "$scan --type '*.txt' top2" \
  -n "type find" "find top2 -iname '*.txt' -printf '$facts'" \
  -n "type fd" "$fd -u -i -g '*.txt' top2 -t f -l" \
  -n "size" "$scan --size 4096 --at-least top2" \
  -n "size find" "find top2 -type f -size +4194304c -printf '$facts'" \
  -n "date" "$scan --date modified --between $from $to top2" \
  -n "date find" "find top2 -type f -newermt $from ! -newermt $to -printf '$facts'" \
  -n "duplicates" "$scan --duplicates top2" \
  -n "duplicates pipeline" "find top2 -type f -printf '%f\t%s\t%T@\t%p\n' | LC_ALL=C sort -t\$'\t' -k1,1 | awk -F'\t' '\$1 == name { if (held != \"\") print held; held = \"\"; print; next } { name = \$1; held = \$0 }'"

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
rows=$($scan --type '*.*' top2 | awk '/^# report/ { on = 1; getline; next } /^# drive/ { on = 0 } on' | wc -l)
# shellcheck disable=SC2086
all_kb=$(peak $scan --type '*.*' top2)
# shellcheck disable=SC2086
empty_kb=$(peak $scan --type '*.*' empty)

python3 - "$work/search-times.json" "$rows" "$all_kb" "$empty_kb" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
runs = {r["command"]: r["mean"] for r in results}
cpu = {r["command"]: r["user"] + r["system"] for r in results}
print()
print("%-34s %9s %9s %8s %10s" % ("", "ours (s)", "peer (s)", "ratio", "cpu ratio"))
for ours, peer, goal in [("type", "type find", 1.0), ("type", "type fd", None),
                         ("size", "size find", 0.8), ("date", "date find", 0.8),
                         ("duplicates", "duplicates pipeline", 0.6)]:
    ratio = runs[ours] / runs[peer]
    print("%-34s %9.3f %9.3f %7.2fx %9.2fx%s"
          % (ours + " vs " + peer, runs[ours], runs[peer], ratio, cpu[ours] / cpu[peer],
             "" if goal is None else "  (goal %.1fx)" % goal))
rows, all_kb, empty_kb = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
print("--type '*.*': %d rows, peak %.1f MB, empty folder %.1f MB: %.0f bytes per row above"
      % (rows, all_kb / 1024, empty_kb / 1024, (all_kb - empty_kb) * 1024 / max(rows, 1)))
PY
