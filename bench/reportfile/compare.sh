#!/usr/bin/env bash
# Report files at 100,000 rows: save and load times (Google Benchmark), and the load of one file
# beside `xmllint --noout` on the same file (hyperfine); then the same at 1,000,000 rows (a report of
# a `*.*` search of a large disk), with the peak memory of both. Builds Release in build-bench-reportfile.
# Goals: load within 3x xmllint; save at least as fast as load. Warnings are not errors here: g++ 12
# at -O3 reports a false -Wrestrict inside std::string in platform/Formats.cpp.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$root/build-bench-reportfile
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUNMERE_TESTS=OFF \
  -DDUNMERE_QT=OFF -DDUNMERE_WERROR=OFF >/dev/null
cmake --build "$dir" -j2 --target report_file_bench >/dev/null
bench=$dir/bench/reportfile/report_file_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/report.xml
"$bench" --write "$file"
echo "report file: $(stat -c %s "$file") bytes, $(($(wc -l <"$file") - 2)) rows"

"$bench" --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$work/bench.json"
hyperfine --warmup 1 --runs 3 --export-json "$work/hyperfine.json" \
  -n xmllint "xmllint --noout $file" -n load "$bench --load $file" >&2

python3 - "$work/bench.json" "$work/hyperfine.json" <<'PY'
import json, sys
bench = {b["run_name"].split("/")[0]: b["real_time"]
         for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
runs = {r["command"]: r for r in json.load(open(sys.argv[2]))["results"]}
save, load = bench["BM_SaveReport"], bench["BM_LoadReport"]
print(f"save {save:.0f} ms, load {load:.0f} ms (in process, median of 3)")
print(f"save/load: {save / load:.2f} (goal: at most 1.00)")
# Wall time, and CPU time (user + system), which a busy machine disturbs less.
wall = {name: r["median"] for name, r in runs.items()}
cpu = {name: r["user"] + r["system"] for name, r in runs.items()}
print(f"load process {wall['load']:.2f} s wall / {cpu['load']:.2f} s CPU; "
      f"xmllint --noout {wall['xmllint']:.2f} s wall / {cpu['xmllint']:.2f} s CPU")
print(f"load/xmllint: {wall['load'] / wall['xmllint']:.2f} wall, "
      f"{cpu['load'] / cpu['xmllint']:.2f} CPU (goal: at most 3.00)")
PY

# 1,000,000 rows: one load beside one xmllint, wall time and peak memory.
big=$work/report-1m.xml
"$bench" --write "$big" 1000000
echo "report file: $(stat -c %s "$big") bytes, 1000000 rows"
measure() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1; }
read -r load_s load_kb < <(measure "$bench" --load "$big")
read -r lint_s lint_kb < <(measure xmllint --noout "$big")
python3 - "$load_s" "$load_kb" "$lint_s" "$lint_kb" <<'PY'
import sys
load_s, load_kb, lint_s, lint_kb = float(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
print(f"1,000,000 rows: load {load_s:.1f} s at {load_kb / 1024:.0f} MB peak; "
      f"xmllint --noout {lint_s:.1f} s at {lint_kb / 1024:.0f} MB; load/xmllint {load_s / lint_s:.2f}")
PY
