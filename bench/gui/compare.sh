#!/usr/bin/env bash
# The main window's figures. Builds Release in BUILD_DIR (default build-bench-gui), then under a
# virtual display:
#   start-up: process start to the shown window, dunmere-analyst's window beside a bare Qt Widgets
#             program showing one QMainWindow (median of 7 runs each, after one warm-up);
#             goal: at most 2x the bare program.
#   file-type list fill: goal at most 50 ms;  chart of a 100,000-row report: goal at most 100 ms.
#
# usage: bench/gui/compare.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(realpath -m "${1:-$root/build-bench-gui}")
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUNMERE_TESTS=OFF \
    -DDUNMERE_BENCH=ON -DDUNMERE_WERROR=OFF >/dev/null
fi
cmake --build "$dir" -j2 --target gui_start_bare gui_start_analyst gui_bench dunmere_data >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DUNMERE_REGISTRY_DIR=$work/registry XDG_CONFIG_HOME=$work/config
export DUNMERE_DATA_DIR=$dir/share/dunmere-analyst
"$dir/common/dunmere-register" >/dev/null 2>&1 || true

xvfb-run -a -s "-screen 0 1600x1000x24" python3 - "$dir" <<'PY'
import statistics, subprocess, sys, time
d = sys.argv[1]
def start(program, runs=7):
    subprocess.run([program], check=True)  # warm-up: files in the page cache
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        subprocess.run([program], check=True)
        times.append((time.perf_counter() - t) * 1000)
    return statistics.median(times)
bare = start(f"{d}/bench/gui/gui_start_bare")
main = start(f"{d}/bench/gui/gui_start_analyst")
print(f"start-up to the shown window: main window {main:.0f} ms, bare QMainWindow {bare:.0f} ms")
print(f"main/bare: {main / bare:.2f} (goal: at most 2.00)")
PY
export XDG_CACHE_HOME=$work/cache
# The first run starts without a kept file-type list (as on a first start); the second finds it.
"$dir/bench/gui/gui_bench" 1000 | grep "file-type"
"$dir/bench/gui/gui_bench" 100000
echo "(goals: file-type list at most 50 ms; chart at most 100 ms)"
