#!/usr/bin/env bash
# The printed report's time per page from 1,000 to 100,000 rows (and for long row texts in a hidden
# first column): builds print_bench in Release, prints each report to a PDF file (best of RUNS,
# default 3) and shows the time per page and its ratio to the smallest report's. The goal is a flat
# time per page: a ratio near 1 (at most 1.5) for the largest report.
#
# Usage: bench/print/compare.sh            (BUILD_DIR, ROWS, RUNS may be set in the environment)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-print}
rows=${ROWS:-1000,10000,100000}
runs=${RUNS:-3}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUNMERE_WERROR=OFF >/dev/null
cmake --build "$build" -j2 --target print_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/print/print_bench" --rows "$rows" --repeat "$runs" --out "$work" | tee "$work/out.txt" >&2

printf '%-18s %8s %7s %6s %10s %12s %6s\n' series rows name pages "total (s)" "per page (ms)" ratio
awk '{
    for (i = 2; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
    if (!($1 in first)) first[$1] = v["per_page_ms"]
    printf "%-18s %8s %7s %6s %10s %12s %6.2f\n", $1, v["rows"], v["name"], v["pages"], v["best"],
           v["per_page_ms"], v["per_page_ms"] / first[$1]
}' "$work/out.txt"
