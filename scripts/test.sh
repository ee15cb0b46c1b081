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
# The player page's scripts: their unit tests (Node's own runner), with the build's compiled
# sampling, and the linter, in seconds.
KELO_TURNS_WASM=$dir/ui/turns.wasm node --test tests/ui/player/*.test.mjs
npx --no-install eslint ui/player tests/ui/player eslint.config.mjs
ctest --test-dir "$dir" --output-on-failure -j2
