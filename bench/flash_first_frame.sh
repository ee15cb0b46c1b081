#!/usr/bin/env bash
# Put movie -> first frame with the runtime started at window creation, against a host that
# starts it only when the movie is put; same probe movie, same run, taking turns. Prints the
# median of RUNS runs of each and the ratio.
#   bench/flash_first_frame.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
runs=${1:-9}

scripts/build.sh >/dev/null
allow_chromium_as_root
on_virtual_screen 1280x1024 build/bench/kelo-bench-flash "$runs" 2>/dev/null
