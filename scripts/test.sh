#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
# --sanitize: the same under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh "$@"
dir=build
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
fi
ctest --test-dir "$dir" --output-on-failure -j2
