#!/usr/bin/env bash
# The scan history's costs, side by side in one run:
#   - recording: the everything scan of the 200,000-file tree with and without --history;
#   - size: bytes per entry of a snapshot of the 1,000,000-file tree;
#   - comparing: two snapshots of the 1,000,000-file tree (the second after some files were
#     added, grown and removed), time and peak memory, beside one everything scan of that tree;
#   - everything moved: the same tree after its top-level folders were renamed (every entry a
#     move), the comparison alone and the whole --compare run, time and peak memory.
#
# usage: bench/history/compare.sh [BUILD_DIR [WORK_DIR]]
#   BUILD_DIR  a Release build (default: build-release; made when missing)
#   WORK_DIR   where the trees are made once and kept (default: /tmp/dunmere-bench)
#
# Goals: recording costs at most 10 % of the scan; at most 16 bytes per entry on disk; comparing
# takes at most the time of one scan of the tree, with peak memory under 64 MB; with everything
# moved, the whole --compare run under 160 MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-release}")
work=$(realpath -m "${2:-/tmp/dunmere-bench}")

missing=()
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target dunmere-scan dunmere-make-tree dunmere-compare-snapshots
scan="$build/cli/dunmere-scan"

mkdir -p "$work"
[ -d "$work/top2" ] || "$build/bench/scan/dunmere-make-tree" "$work/top2" 200000 2
[ -d "$work/files-1000000" ] || "$build/bench/scan/dunmere-make-tree" "$work/files-1000000" 1000000 2
history="$work/history-data"
rm -rf "$history"
export XDG_DATA_HOME="$history"

echo "== recording (200,000 files)"
cd "$work"
# The two scans take turns, pair after pair, and the medians are compared: on a machine whose
# speed drifts (a shared or virtual one), runs of one kind after the other would compare two
# moments rather than two scans.
python3 - "$scan" <<'PY'
import statistics, subprocess, sys, time
scan = sys.argv[1]
kinds = {"scan": [scan, "--quiet", "--format", "tsv", "top2"],
         "scan --history": [scan, "--quiet", "--format", "tsv", "--history", "top2"]}
times = {kind: [] for kind in kinds}
for turn in range(2 + 40):  # 2 to warm up
    for kind, command in kinds.items():
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        if turn >= 2:
            times[kind].append(time.perf_counter() - start)
plain, hist = statistics.median(times["scan"]), statistics.median(times["scan --history"])
print(f"scan {plain*1000:.0f} ms, with --history {hist*1000:.0f} ms: +{(hist/plain-1)*100:.1f} % "
      f"(medians of 40 runs each, taking turns; goal: at most 10 %)")
PY

echo "== size and comparison (1,000,000 files)"
big="$work/files-1000000"
rm -rf "$history"
"$scan" --quiet --format tsv --history "$big" >/dev/null
first=$(ls -t "$history"/dunmere-analyst/history/*.dsnap | head -1)
# A week of changes: files added, grown and removed in a few folders.
changes="$big/bench-changes"
mkdir -p "$changes"
for i in $(seq 1 200); do head -c $((i * 100)) /dev/zero >"$changes/new$i.dat"; done
# The generator's folders are dir0..dir3 and its names hold blanks: NUL-separated lists, read
# through process substitution so that find stopped by head does not end the script.
mapfile -d '' grow < <(find "$big" -path '*/dir0/*' -name '*.dat' -type f -print0 | head -z -n 100)
mapfile -d '' gone < <(find "$big" -path '*/dir1/*' -name '*.dat' -type f -print0 | head -z -n 100)
for f in "${grow[@]}"; do head -c 5000 /dev/zero >>"$f"; done
rm -f -- "${gone[@]}"
echo "changed: 200 files added, ${#grow[@]} grown, ${#gone[@]} removed"
sleep 1
"$scan" --quiet --format tsv --history "$big" >/dev/null
second=$(ls -t "$history"/dunmere-analyst/history/*.dsnap | head -1)
entries=$("$build/bench/history/dunmere-compare-snapshots" --entries "$first")
bytes=$(stat -c %s "$first")
python3 -c "print(f'snapshot: {$bytes:,} bytes for {$entries:,} entries: {$bytes/$entries:.2f} bytes per entry (goal: at most 16)')"
/usr/bin/time -f "%e s %M KB" -o "$work/compare.time" \
  "$build/bench/history/dunmere-compare-snapshots" "$first" "$second"
/usr/bin/time -f "%e s %M KB" -o "$work/scan.time" "$scan" --quiet --format tsv "$big" >/dev/null
echo "compare: $(cat "$work/compare.time") (goal: at most the scan's time, under 64 MB)"
echo "scan:    $(cat "$work/scan.time")"
rm -rf "$changes"

echo "== everything moved (1,000,000 files)"
# Every top-level folder renamed: every entry of the tree is a move. Renamed back at the end,
# also when a step fails.
mapfile -t tops < <(find "$big" -mindepth 1 -maxdepth 1 -type d)
restore() { for top in "${tops[@]}"; do [ -d "$top-moved" ] && mv "$top-moved" "$top"; done; }
trap restore EXIT
for top in "${tops[@]}"; do mv "$top" "$top-moved"; done
sleep 1
"$scan" --quiet --format tsv --history "$big" >/dev/null
moved=$(ls -t "$history"/dunmere-analyst/history/*.dsnap | head -1)
/usr/bin/time -f "%e s %M KB" -o "$work/moved.time" \
  "$build/bench/history/dunmere-compare-snapshots" "$second" "$moved"
/usr/bin/time -f "%e s %M KB" -o "$work/moved-cli.time" \
  "$scan" --quiet --format tsv --compare "$second" "$big" >"$work/moved.tsv"
echo "compare alone:         $(cat "$work/moved.time")"
echo "--compare (with scan): $(cat "$work/moved-cli.time"), $(($(wc -l <"$work/moved.tsv") - 4)) changes listed (goal: under 160 MB)"
restore
trap - EXIT
rm -f "$work/moved.tsv"
