#!/usr/bin/env bash
# Writing a burst of small saves into one game's saves (2000 of 60 bytes, as a game's shared
# objects): a writing of the store per change, as the host once made, against a writing per
# batch of 50 (a frame's) and of 400 (what the host gathers in its 300 ms), in the same run, on
# the disk of $BENCH_DIR. Prints each way's total time and the cost of a change as the file grows,
# and the peak resident memory of the whole run.
#   bench/saves.sh [CHANGES]           (work files go to $BENCH_DIR, default build/bench-work)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

prepare_bench kelo-bench-saves
/usr/bin/time -f "peak resident memory: %M KiB" "$tool" "$work" "${1:-2000}"
rm -rf "$work"
