#!/usr/bin/env bash
# Installs what is missing, builds the player for the demo's own web site, binds the demo pack
# to it, serves that site on a loopback address and starts the player. The site stops when the
# player's window closes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

# The demo's web site is demo/site, served by Python's http.server on 127.0.0.1. The site
# address (port included) is fixed by the build, so the same port is used whenever it is free
# and the build is not redone.
port=47807
free() {
  python3 -c 'import socket, sys; socket.socket().bind(("127.0.0.1", int(sys.argv[1])))' "$1" 2>/dev/null
}
if ! free "$port"; then
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fi
site="http://127.0.0.1:$port"

# A build folder of its own, so that the test build (build/) keeps its default site address.
cmake -S . -B build-demo -G Ninja -DKELO_TESTS=OFF -DKELO_BENCHMARKS=OFF \
  -DKELO_SITE_ADDRESS="$site" >/dev/null
cmake --build build-demo
build-demo/kelo-pack bind build-demo/kelo build-demo/demo/games.pak -o build-demo/kelo-demo

python3 -m http.server --bind 127.0.0.1 --directory demo/site "$port" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1])' "$site/more.htm" \
    2>/dev/null && break
  sleep 0.1
done
echo "The demo's web site ($site) runs until the player's window closes."

if [ "$(id -u)" -eq 0 ]; then
  # Chromium, inside the player's web views, will not start its sandbox as root.
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here: the player opens on a virtual screen (scripts/screenshot.sh shows it)."
  xvfb-run -a -s "-screen 0 1024x768x24" build-demo/kelo-demo
else
  build-demo/kelo-demo
fi
