#!/usr/bin/env bash
# Installs what is missing, builds, binds the demo pack to the player and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
cat build/kelo build/demo.pak > build/kelo-demo
chmod +x build/kelo-demo
exec build/kelo-demo
