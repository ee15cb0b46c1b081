#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with --sanitize).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build
options=(-DKELO_BENCHMARKS=ON -DKELO_SANITIZE=OFF)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  options=(-DKELO_SANITIZE=ON -DKELO_BENCHMARKS=OFF)
fi
cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$dir"
