#!/usr/bin/env bash
# Installs what is missing, builds the player for the demo's own web site, binds the demo pack
# to it, serves that site on a loopback address and starts the player. The site stops when the
# player's window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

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
build_tree build-demo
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

allow_chromium_as_root
# The web engine talks a lot as it starts; the terminal only says what is going on.
log=build-demo/player.log
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "The player is open; close its window (or press Ctrl+C here) to end. Its log: $log"
  build-demo/kelo-demo >"$log" 2>&1
  exit
fi

echo "No display here: the player runs on a virtual screen (Xvfb), where nobody can see it;"
echo "scripts/screenshot.sh photographs it instead. Its log: $log"
echo "Press Ctrl+C to close the player: it then removes its run folder and ends."
# Its own session, so that Ctrl+C reaches neither the virtual screen nor the player directly:
# the screen must outlive the player's clean-up, and the player is closed as its close
# button would.
pidfile=$(mktemp)
on_virtual_screen --own-session 1024x768 \
  sh -c 'echo $$ > "$1"; exec "$2"' sh "$pidfile" build-demo/kelo-demo >"$log" 2>&1 &
runner=$!
trap 'echo " closing the player..."; kill -TERM "$(cat "$pidfile")" 2>/dev/null || true' INT TERM
status=0
while :; do
  # A caught Ctrl+C ends the wait early: wait again until the player has really ended.
  wait "$runner" && status=0 || status=$?
  kill -0 "$runner" 2>/dev/null || break
done
rm -f "$pidfile"
echo "The player has ended (exit status $status)."
exit "$status"
