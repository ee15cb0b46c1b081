#!/usr/bin/env bash
# Start-up file work (payload copy + ExtractAll) on a 512 MiB pack of 51 entries, against
# copying the same bytes twice with cat, in the same run. Prints the median of RUNS runs of
# each, the ratio, and the peak resident memory of the player's work.
#   bench/startup_files.sh [RUNS]      (work files go to $BENCH_DIR, default build/bench-work)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
runs=${1:-5}

prepare_bench kelo-bench-startup
"$tool" make-pack "$work/pack.pak" 512 51
cat build/kelo "$work/pack.pak" > "$work/bound"
image=$(stat -c %s build/kelo)

measure() {  # prints "seconds max-rss-KiB" of the command
  sync
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}

: > "$work/kelo.txt"; : > "$work/cat.txt"
for _ in $(seq "$runs"); do
  rm -rf "$work/run" && mkdir "$work/run"
  measure "$tool" unpack "$work/bound" "$image" "$work/run/" >> "$work/kelo.txt"
  rm -rf "$work/run"
  rm -f "$work/copy1" "$work/copy2"
  measure sh -c "cat '$work/pack.pak' > '$work/copy1' && cat '$work/copy1' > '$work/copy2'" >> "$work/cat.txt"
  rm -f "$work/copy1" "$work/copy2"
done

kelo=$(cut -d' ' -f1 "$work/kelo.txt" | median)
baseline=$(cut -d' ' -f1 "$work/cat.txt" | median)
rss=$(cut -d' ' -f2 "$work/kelo.txt" | sort -n | tail -1)
echo "payload copy + ExtractAll: ${kelo} s (median of $runs)"
echo "cat twice:                 ${baseline} s (median of $runs)"
awk -v a="$kelo" -v b="$baseline" 'BEGIN {printf "ratio:                     %.2f (target at most 1.2)\n", a / b}'
echo "peak resident memory:      $((rss / 1024)) MiB (target at most 32 MiB)"
rm -rf "$work"
