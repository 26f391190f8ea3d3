#!/usr/bin/env bash
# The everything scan on every core count this machine lets the benchmark use, beside gdu in the
# same run: `taskset -c 0-(N-1)` gives the scan (and gdu) N cores, for N = 2, 4, 8, 16 ... and
# every core the process may use, so a bigger machine shows the rest of the table. The commands
# take turns run after run and the medians are compared (a shared or virtual machine drifts).
#
#   - warm, 200,000 files: dunmere-scan / gdu at every core count, and every count / 4 cores;
#   - warm, 1,000,000 files: the same at 4 cores and at all cores;
#   - cold (as root only: the page, dentry and inode caches are dropped before every run), 200,000
#     files at 2 cores and at all cores, also with twice as many workers as cores, which is how
#     the worker count was chosen (platform/posix/PosixListing.cpp, WorkersFor);
#   - --history: the 200,000-file scan with and without it, at every core count;
#   - memory: the peak of the 1,000,000-file everything scan above the scan of an empty folder,
#     for --threads 1, 2, 4, 8, 16 ... and the default.
#
# usage: bench/scan/cores.sh [BUILD_DIR [WORK_DIR [RUNS]]]
#   BUILD_DIR  a Release build with dunmere-scan and dunmere-make-tree (default: build-release;
#              made when missing)
#   WORK_DIR   where the trees are made once and kept (default: /tmp/dunmere-bench)
#   RUNS       runs of each command at each point (default: 9)
#
# Goals: warm at most 0.7 x gdu at 2, 4, 8 and all cores, and all cores at most 1.05 x the time
# at 4; 1,000,000 files at all cores at most 0.7 x gdu; cold at most 0.6 x gdu at 2 and at all
# cores; --history at most +10 %; every memory figure at most 48 MB above the empty scan.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-release}")
work=$(realpath -m "${2:-/tmp/dunmere-bench}")
runs=${3:-9}

missing=()
for tool in gdu python3; do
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
for files in 200000 1000000; do
  tree="$work/files-$files"
  [ "$files" -eq 200000 ] && tree="$work/top2"
  if [ ! -d "$tree" ]; then
    rm -rf "$tree.tmp"
    "$build/bench/scan/dunmere-make-tree" "$tree.tmp" "$files" 2
    mv "$tree.tmp" "$tree"
  fi
done
export XDG_DATA_HOME="$work/cores-history"
rm -rf "$XDG_DATA_HOME"
cd "$work"
uptime

python3 - "$scan" "$runs" <<'PY'
import os, statistics, subprocess, sys, time

scan, runs = sys.argv[1], int(sys.argv[2])
cores = sorted(os.sched_getaffinity(0))
counts = [n for n in (2, 4, 8, 16, 32, 64, 128, 256) if n < len(cores)] + [len(cores)]
cold_ok = os.geteuid() == 0


def pinned(n, command):
    return ["taskset", "-c", ",".join(str(c) for c in cores[:n])] + command


def ours(tree, *options):
    return [scan, "--quiet", "--format", "tsv", *options, tree]


def gdu(tree):
    return ["gdu", "-n", "-p", tree]


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as control:
        control.write("3\n")


def medians(commands, rounds, warmup=1, cold=False):
    """Runs the commands in turns; the median seconds of each."""
    times = {name: [] for name in commands}
    for turn in range(warmup + rounds):
        for name, command in commands.items():
            if cold:
                drop_caches()
            start = time.perf_counter()
            subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
            if turn >= warmup:
                times[name].append(time.perf_counter() - start)
    return {name: statistics.median(values) for name, values in times.items()}


print(f"{len(cores)} cores may be used; core counts measured: {counts}")
print()
print("warm, 200,000 files (medians of %d runs taking turns)" % runs)
print("%6s %10s %10s %10s %12s %12s" % ("cores", "ours ms", "gdu ms", "ours/gdu", "ours/4 cores",
                                       "--history"))
warm = {}
for n in counts:
    m = medians({"ours": pinned(n, ours("top2")), "gdu": pinned(n, gdu("top2")),
                 "history": pinned(n, ours("top2", "--history"))}, runs)
    warm[n] = m
for n in counts:
    m = warm[n]
    four = ("%.2fx" % (m["ours"] / warm[4]["ours"])) if 4 in warm else ""
    print("%6d %10.0f %10.0f %9.2fx %12s %+11.1f%%" % (n, m["ours"] * 1000, m["gdu"] * 1000,
                                                       m["ours"] / m["gdu"], four,
                                                       (m["history"] / m["ours"] - 1) * 100))

print()
print("warm, 1,000,000 files (medians of %d runs taking turns)" % max(3, runs // 2))
big = {}
for n in sorted({min(4, len(cores)), len(cores)}):
    big[n] = medians({"ours": pinned(n, ours("files-1000000")),
                      "gdu": pinned(n, gdu("files-1000000"))}, max(3, runs // 2))
for n, m in big.items():
    print("%6d cores: ours %6.0f ms, gdu %6.0f ms, ours/gdu %.2fx" % (n, m["ours"] * 1000,
                                                                    m["gdu"] * 1000,
                                                                    m["ours"] / m["gdu"]))

print()
if cold_ok:
    print("cold, 200,000 files (caches dropped before every run; medians of %d)" %
          max(3, runs // 3))
    for n in sorted({min(2, len(cores)), len(cores)}):
        m = medians({"ours": pinned(n, ours("top2")), "gdu": pinned(n, gdu("top2")),
                     "ours, 2 workers a core": pinned(n, ours("top2", "--threads", str(2 * n)))},
                    max(3, runs // 3), warmup=0, cold=True)
        print("%6d cores: ours %6.0f ms, gdu %6.0f ms, ours/gdu %.2fx; with %d workers %6.0f ms"
              % (n, m["ours"] * 1000, m["gdu"] * 1000, m["ours"] / m["gdu"], 2 * n,
                 m["ours, 2 workers a core"] * 1000))
else:
    print("cold: not measured (dropping the caches needs root)")

print()
print("peak memory, 1,000,000 files, everything scan, by workers (max RSS above the empty scan)")


def peak_kb(command):
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, check=True).stderr
    return int(out.strip().splitlines()[-1])


empty = peak_kb(ours("empty"))
for threads in [1] + counts + [None]:
    options = [] if threads is None else ["--threads", str(threads)]
    kb = peak_kb(ours("files-1000000", *options))
    label = "default" if threads is None else "--threads %d" % threads
    print("%14s %8.1f MB" % (label, (kb - empty) / 1024))
PY
