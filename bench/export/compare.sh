#!/usr/bin/env bash
# What --export costs the everything scan, side by side in one run on the tree of 1,000,000 files
# (the scan benchmark's generator, two top-level folders): the scan with --history (the goal's
# yardstick), the scan alone, the scan writing ncdu's JSON export and writing a QDirStat cache
# file, plain and compressed; beside them ncdu -o and gdu -o writing their exports of the same tree. Times are
# medians of runs taking turns (warm cache); peak memory (/usr/bin/time %M) of one run each.
#
# usage: bench/export/compare.sh [BUILD_DIR [WORK_DIR [RUNS]]]
#   BUILD_DIR  a Release build (default: build-release; made when missing)
#   WORK_DIR   where the tree is made once and kept, and the exports written (default:
#              /tmp/dunmere-bench)
#   RUNS       runs of each kind (default: 9)
#
# Goal: writing the export at most 1.1x the everything scan with --history.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-release}")
work=$(realpath -m "${2:-/tmp/dunmere-bench}")
runs=${3:-9}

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
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target dunmere-scan dunmere-make-tree
scan="$build/cli/dunmere-scan"

mkdir -p "$work"
tree="files-1000000"
if [ ! -d "$work/$tree" ]; then
  rm -rf "$work/$tree.tmp"
  "$build/bench/scan/dunmere-make-tree" "$work/$tree.tmp" 1000000 2
  mv "$work/$tree.tmp" "$work/$tree"
fi
out="$work/exports"
mkdir -p "$out"
export XDG_DATA_HOME="$work/export-history"
rm -rf "$XDG_DATA_HOME"
cd "$work"
entries=$(find "$tree" | wc -l)
echo "== $tree: $entries entries (files and folders)"

python3 - "$scan" "$tree" "$out" "$runs" <<'PY'
import os, statistics, subprocess, sys, time
scan, tree, out, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
quiet = [scan, "--quiet", "--format", "tsv"]
kinds = {
    "scan --history": quiet + ["--history", tree],
    "scan": quiet + [tree],
    "scan --export .json": quiet + ["--export", f"{out}/ours.json", tree],
    "scan --export .cache": quiet + ["--export", f"{out}/ours.cache", tree],
    "scan --export .cache.gz": quiet + ["--export", f"{out}/ours.cache.gz", tree],
    "ncdu -o": ["ncdu", "--ignore-config", "-0", "-o", f"{out}/ncdu.json", tree],
    "gdu -o": ["gdu", "--no-progress", "-o", f"{out}/gdu.json", tree],
}
times = {kind: [] for kind in kinds}
for turn in range(1 + runs):  # 1 to warm up
    for kind, command in kinds.items():
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        if turn >= 1:
            times[kind].append(time.perf_counter() - start)
peaks = {}
for kind, command in kinds.items():
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=True)
    peaks[kind] = int(done.stderr.strip().splitlines()[-1]) / 1024
base = statistics.median(times["scan --history"])
print(f"{'':26} {'median':>9} {'x --history':>12} {'peak MB':>8} {'file MB':>8}")
sizes = {"scan --export .json": "ours.json", "scan --export .cache": "ours.cache",
         "scan --export .cache.gz": "ours.cache.gz",
         "ncdu -o": "ncdu.json", "gdu -o": "gdu.json"}
for kind in kinds:
    median = statistics.median(times[kind])
    size = ""
    if kind in sizes:
        size = f"{os.path.getsize(os.path.join(out, sizes[kind])) / 1e6:8.1f}"
    print(f"{kind:26} {median*1000:7.0f} ms {median/base:11.2f}x {peaks[kind]:8.1f} {size:>8}")
print(f"(medians of {runs} runs each, taking turns; goal: each export at most 1.10x the scan "
      "with --history)")
PY
