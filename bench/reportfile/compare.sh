#!/usr/bin/env bash
# Report files at 100,000 rows: save and load times (Google Benchmark), and the load of one file
# beside `xmllint --noout` on the same file (hyperfine); then at 1,000,000 rows (a report of a `*.*`
# search of a large disk) the load beside pugixml's parse into its DOM, with the processor time and
# peak memory of both. Builds Release in build-bench-reportfile.
# Goals: load within 3x xmllint and within 0.7x pugixml's parse; the load's peak memory the staged
# report's own plus a small constant; save at least as fast as load. Warnings are not errors here: g++ 12
# at -O3 reports a false -Wrestrict inside std::string in platform/Formats.cpp.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# usage: bench/reportfile/compare.sh [BUILD_DIR]   (default: build-bench-reportfile)
dir=$(realpath -m "${1:-$root/build-bench-reportfile}")
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUNMERE_TESTS=OFF \
    -DDUNMERE_QT=OFF -DDUNMERE_WERROR=OFF >/dev/null
fi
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

# 1,000,000 rows (a report of a `*.*` search of a large disk, about 1.2 GB): one load beside one
# parse of the same file into pugixml's DOM, processor time (user + system) and peak memory (max
# RSS) of each, and the bytes the staged report table holds. xmllint --noout takes about a minute
# and 12 GB here: it joins only with REPORTFILE_XMLLINT=1.
big=$work/report-1m.xml
"$bench" --write "$big" 1000000
echo "report file: $(stat -c %s "$big") bytes, 1000000 rows"
# Prints "wall user+sys maxrss-KB" for one run; the program's output goes to $work/out.
measure() { /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >"$work/out" &&
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"; }
read -r load_s load_cpu load_kb < <(measure "$bench" --load "$big")
table_bytes=$(sed -n 's/.*table \([0-9]*\) bytes.*/\1/p' "$work/out")
read -r pugi_s pugi_cpu pugi_kb < <(measure "$bench" --pugixml "$big")
lint_s=0 lint_cpu=0 lint_kb=0
if [ "${REPORTFILE_XMLLINT:-0}" = 1 ]; then
  read -r lint_s lint_cpu lint_kb < <(measure xmllint --noout "$big")
fi
# The program with nothing loaded: what the load's peak stands on.
read -r _ _ empty_kb < <(measure "$bench" --load-nothing)
python3 - "$load_s" "$load_cpu" "$load_kb" "$table_bytes" "$pugi_s" "$pugi_cpu" "$pugi_kb" \
  "$lint_s" "$lint_cpu" "$lint_kb" "$empty_kb" "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY'
import sys
a = sys.argv[1:]
load_s, load_cpu, load_kb, table = float(a[0]), float(a[1]), int(a[2]), int(a[3])
pugi_s, pugi_cpu, pugi_kb = float(a[4]), float(a[5]), int(a[6])
lint_s, lint_cpu, lint_kb, empty_kb, loadavg = float(a[7]), float(a[8]), int(a[9]), int(a[10]), a[11]
rows = 1_000_000
mb = lambda kb: kb / 1024
print(f"1,000,000 rows (load average {loadavg}):")
print(f"  load    {load_s:6.1f} s wall {load_cpu:6.1f} s CPU  peak {mb(load_kb):7.0f} MB")
print(f"  pugixml {pugi_s:6.1f} s wall {pugi_cpu:6.1f} s CPU  peak {mb(pugi_kb):7.0f} MB")
if lint_s:
    print(f"  xmllint {lint_s:6.1f} s wall {lint_cpu:6.1f} s CPU  peak {mb(lint_kb):7.0f} MB")
print(f"  load/pugixml: {load_s / pugi_s:.2f} wall, {load_cpu / pugi_cpu:.2f} CPU (goal: at most 0.70)")
if lint_s:
    print(f"  load/xmllint: {load_s / lint_s:.2f} wall, {load_cpu / lint_cpu:.2f} CPU")
above = load_kb - empty_kb
# The table's own figure counts the room its buffers have reserved, touched or not; the peak
# counts the pages touched.
print(f"  staged report table: {table / rows:.0f} bytes per row ({table / 2**20:.0f} MB, "
      f"reserved room included)")
print(f"  load peak above the empty program ({mb(empty_kb):.0f} MB): "
      f"{above * 1024 / rows:.0f} bytes per row ({mb(above):.0f} MB), "
      f"{(above * 1024 - table) / 2**20:+.0f} MB beside the table")
PY
