#!/usr/bin/env bash
# Installs what is missing, builds, binds the demo pack to the player and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
build/kelo-pack bind build/kelo build/demo/games.pak -o build/kelo-demo

if [ "$(id -u)" -eq 0 ]; then
  # Chromium, inside the player's web views, will not start its sandbox as root.
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here: the player opens on a virtual screen (scripts/screenshot.sh shows it)."
  exec xvfb-run -a -s "-screen 0 1024x768x24" build/kelo-demo
fi
exec build/kelo-demo
