#!/usr/bin/env bash
# Starts the player on the demo pack under a virtual screen and photographs its window into
# docs/screenshot.png (or the file given).
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-docs/screenshot.png}

scripts/install-deps.sh
scripts/build.sh >/dev/null
build/kelo-pack bind build/kelo build/demo/games.pak -o build/kelo-demo
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1  # Chromium will not start its sandbox as root
fi

# The player is stopped, not closed, so it runs in a temporary folder of its own.
export TMPDIR=$(mktemp -d)
trap 'rm -rf "$TMPDIR"' EXIT
xvfb-run -a -s "-screen 0 900x700x24" bash -c '
  build/kelo-demo 2>/dev/null &
  player=$!
  for _ in $(seq 100); do
    window=$(xdotool search --name "^Kelo小游戏" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.2
  done
  sleep 3  # let the window paint
  import -window "$window" "'"$output"'"
  kill $player
  wait $player || true
'
echo "wrote $output"
