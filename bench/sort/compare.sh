#!/usr/bin/env bash
# One click on a report column against GNU sort of the same keys.
#
# Builds sort_bench in Release, generates a report of ROWS rows (default 1,000,000) with names,
# "###,##0 KB" sizes and general-date modification times, and times SortByColumn by "Name",
# "Size" and "Modified" (keys built from the cells, sort, rows reordered, sort-key column emptied).
# The same keys, one per line, are sorted by `LC_ALL=C sort --parallel=1 -S 1G` under hyperfine.
# Prints both times (best of RUNS, default 5) and their ratio; the goal is at most 1.5.
#
# Usage: bench/sort/compare.sh            (BUILD_DIR, ROWS, RUNS may be set in the environment)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build-sort}
rows=${ROWS:-1000000}
runs=${RUNS:-5}

# Warnings are kept at zero by the test builds; g++ 12 reports a false overlap warning in some
# standard-string code at -O3, which must not stop a measurement.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUNMERE_WERROR=OFF >/dev/null
cmake --build "$build" -j2 --target sort_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "generating $rows rows and timing SortByColumn ($runs runs per column)..." >&2
"$build/bench/sort/sort_bench" --rows "$rows" --repeat "$runs" --keys "$work" | tee "$work/ours.txt" >&2

printf '%-10s %12s %12s %8s\n' column "click (s)" "sort(1) (s)" ratio
for column in Name Size Modified; do
    hyperfine --style none --runs "$runs" --warmup 1 --export-json "$work/$column.json" \
        "env LC_ALL=C sort --parallel=1 -S 1G -o /dev/null $work/$column.keys" >/dev/null
    ours=$(sed -n "s/^$column .*best=\([0-9.]*\).*/\1/p" "$work/ours.txt")
    theirs=$(jq '.results[0].min' "$work/$column.json")
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    printf '%-10s %12.4f %12.4f %8s\n' "$column" "$ours" "$theirs" "$ratio"
done
