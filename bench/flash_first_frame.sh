#!/usr/bin/env bash
# Put movie -> first frame with the runtime started at window creation, against a host that
# starts it only when the movie is put; same probe movie, same run, taking turns. Prints the
# median of RUNS runs of each and the ratio.
#   bench/flash_first_frame.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}

scripts/build.sh >/dev/null
# Chromium will not start its sandbox as root; a normal user keeps it.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/kelo-bench-flash "$runs" 2>/dev/null
