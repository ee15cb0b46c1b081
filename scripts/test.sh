#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
# --sanitize: the same under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh "$@"
# The player page's scripts: their unit tests (Node's own runner) and the linter, in seconds.
node --test tests/ui/player/*.test.mjs
npx --no-install eslint ui/player tests/ui/player eslint.config.mjs
dir=build
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
fi
ctest --test-dir "$dir" --output-on-failure -j2
