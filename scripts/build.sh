#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with --sanitize). build/ is a Release
# build, as the package ships it, so that scripts/package.sh packs the very tree the tests ran on
# instead of building the product once more.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

dir=build
options=(-DCMAKE_BUILD_TYPE=Release -DKELO_BENCHMARKS=ON -DKELO_SANITIZE=OFF)
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  options=(-DKELO_SANITIZE=ON -DKELO_BENCHMARKS=OFF)
fi
cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
build_tree "$dir"
