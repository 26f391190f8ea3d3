#!/usr/bin/env bash
# Times dunmere-scan's exclude patterns against the plain scan of the same folder: 20,000 files with
# long names (200 lower-case letters and digits each), scanned with no pattern, with one pattern
# whose set holds 1,000 characters ('*[...]z'), with 500 patterns '*qN*r', and with 500 patterns
# '*qN_*[0-9]' whose end every name has and whose middle starts as parts of many names do, so it
# is looked for in them. None of the
# patterns matches a name, so every scan lists and counts the same files and only the matching
# differs.
#
# usage: bench/scan/exclude.sh [BUILD_DIR [WORK_DIR]]
#   BUILD_DIR  a build with dunmere-scan (default: build; made when missing)
#   WORK_DIR   where the test folder is made once and kept (default: /tmp/dunmere-bench)
#
# Goal: each scan with patterns at most 2.0 x the plain scan (each pattern is read once, and a
# name is matched in time linear in its length times the pattern's).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
work=$(realpath -m "${2:-/tmp/dunmere-bench}")

missing=()
for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -x "$build/cli/dunmere-scan" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target dunmere-scan
fi
scan="$build/cli/dunmere-scan --quiet --format tsv"

mkdir -p "$work"
folder="$work/longnames"
if [ ! -d "$folder" ]; then
  python3 - "$folder.tmp" <<'PY'
import os, random, sys
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
pick = random.Random(20240601)
letters = "abcdefghijklmnopqrstuvwxyz0123456789"
for i in range(20000):
    name = "".join(pick.choice(letters) for _ in range(196)) + "%04d" % (i % 10000)
    open(os.path.join(folder, name), "wb").close()
PY
  mv "$folder.tmp" "$folder"
fi

# One set of 1,000 characters (no "z", no digit), then "z": no name ends in "z".
set_pattern=$(python3 -c 'print("*[" + "".join(chr(c) for c in range(0x100, 0x100 + 1000)) + "]z")')
many=()
for n in $(seq 1 500); do
  many+=(--exclude "*q$n*r")  # no name ends in "r"
done
searched=()
for n in $(seq 1 500); do
  searched+=(--exclude "*q${n}_*[0-9]")  # every name ends in a digit; none holds a "_"
done
printf '%s\n' "$set_pattern" > "$work/exclude-set.txt"
printf '%s\n' "${many[@]}" > "$work/exclude-many.txt"
printf '%s\n' "${searched[@]}" > "$work/exclude-searched.txt"

cd "$work"
hyperfine --shell=bash --warmup 2 --runs 10 --export-json "$work/exclude-times.json" \
  -n "plain" "$scan longnames" \
  -n "1,000-character set" "$scan --exclude \"\$(cat exclude-set.txt)\" longnames" \
  -n "500 patterns" "set -f; $scan \$(cat exclude-many.txt) longnames" \
  -n "500 patterns, middles searched" "set -f; $scan \$(cat exclude-searched.txt) longnames"

python3 - "$work/exclude-times.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print()
print("%-34s %9s %8s" % ("", "mean (s)", "ratio"))
for name in ("plain", "1,000-character set", "500 patterns", "500 patterns, middles searched"):
    print("%-34s %9.3f %7.2fx%s" % (name, runs[name], runs[name] / runs["plain"],
                                  "" if name == "plain" else "  (goal 2.0x)"))
PY
