#!/usr/bin/env bash
# What a game costs while it plays, in the player and in a browser running the same runtime.
# Three movies of the project's own, each at its own frame rate: heavy vector animation
# (vectors.swf, 30 a second), moving bitmaps (bitmaps.swf, 24) and a screen of text in the
# system's fonts that changes every frame (textheavy.swf, 30). Each plays in a one-game player
# bound from this build, its window 800 x 600, and in Debian's Chromium (installed if missing)
# showing the same runtime with the same settings in a page of the same size; the two take
# turns, one at a time, on a virtual screen. After a click in the middle and a key, for 20 s:
# the processor time of all the program's processes as % of one core, the frames the runtime
# drew a second (counted in the page, the same way on both sides, bench/devtools.py) and the
# summed proportional set size (PSS) at the end. MOVIES="..." plays only those of the three.
# With BASELINE=PLAYER (an unbound player of another build), that player is bound to the same
# packs and takes its turn too. Prints the medians of RUNS runs (default 3).
#   bench/play_cost.sh [RUNS]        (work files go to $BENCH_DIR, default build/bench-work)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

movies=${MOVIES:-vectors bitmaps textheavy}
seconds=20

if [ "${1:-}" != "--on-screen" ]; then
  runs=${1:-3}
  # The browser, and Python's WebSocket client for the DevTools protocol, from Debian.
  missing=()
  command -v chromium >/dev/null || missing+=(chromium)
  /usr/bin/python3 -c 'import websocket' 2>/dev/null || missing+=(python3-websocket)
  if [ "${#missing[@]}" -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
  fi
  prepare_bench kelo-bench-window
  for movie in $movies; do
    mkdir -p "$work/$movie"
    cp "build/tests/movies/$movie.swf" build/demo/snake.jpg "$work/$movie/"
    printf 'name: %s\nmovie: %s.swf\npicture: snake.jpg\n' "$movie" "$movie" \
      > "$work/$movie/games.manifest"
    build/kelo-pack create "$work/$movie/games.manifest" -o "$work/$movie.pak" >/dev/null
    build/kelo-pack bind build/kelo "$work/$movie.pak" -o "$work/kelo-$movie" >/dev/null
    if [ -n "${BASELINE:-}" ]; then
      build/kelo-pack bind "$BASELINE" "$work/$movie.pak" -o "$work/baseline-$movie" >/dev/null
    fi
  done
  # The browser's page, the runtime the player carries (the same npm package) and the movies,
  # served on the loopback.
  mkdir -p "$work/site"
  cp bench/play_cost/page.html build/tests/movies/{vectors,bitmaps,textheavy}.swf "$work/site/"
  cp -r node_modules/@ruffle-rs/ruffle "$work/site/ruffle"
  allow_chromium_as_root
  status=0
  sides="kelo chromium"
  [ -z "${BASELINE:-}" ] || sides="baseline $sides"
  on_virtual_screen 1280x1024 "$0" --on-screen "$runs" "$(realpath "$work")" "$sides" ||
    status=$?
  rm -rf "$work"
  exit "$status"
fi

runs=$2
work=$3
sides=$4
hz=$(getconf CLK_TCK)
devtools=bench/devtools.py
free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

site_port=$(free_port)
(cd "$work/site" && exec /usr/bin/python3 -m http.server "$site_port" --bind 127.0.0.1) \
  >/dev/null 2>&1 &
site=$!
trap 'kill $site 2>/dev/null || true' EXIT

# Ends the program and waits until every process it started is gone too: the browser's
# helpers go on writing to its profile for a while after it.
stop() {
  local tree
  tree=$(process_tree "$1")
  kill -TERM "$1"
  wait "$1" || true
  for _ in $(seq 100); do
    kill -0 $tree 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL $tree 2>/dev/null || true
}

# play SIDE MOVIE -> "cpu=PERCENT fps=FRAMES pss=MIB viewport=WxH"
play() {
  local side=$1 movie=$2 port temp pid window tree before after first last
  port=$(free_port)
  temp=$(mktemp -d)
  if [ "$side" != chromium ]; then
    TMPDIR=$temp QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:$port "$work/$side-$movie" \
      >/dev/null 2>&1 &
    pid=$!
    window=$(wait_for_window_of "$pid" 90)
    xdotool windowsize "$window" 800 600
  else
    local sandbox=()
    [ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
    # Its page gets the size of the player's: the player measured first in every run.
    chromium "${sandbox[@]}" --user-data-dir="$temp" --no-first-run --no-default-browser-check \
      --password-store=basic --remote-debugging-port="$port" \
      --window-size="${viewport/x/,}" \
      --app="http://127.0.0.1:$site_port/page.html?movie=$movie.swf" >/dev/null 2>&1 &
    pid=$!
    window=$(wait_for_window_of "$pid" 90)
    # The browser draws a title strip of its own above the page.
    local shown
    shown=$("$devtools" "$port" viewport 60)
    xdotool windowsize "$window" "${viewport%x*}" \
      $((${viewport#*x} * 2 - ${shown#*x}))
  fi
  "$devtools" "$port" wait 90
  "$devtools" "$port" play
  sleep 2
  tree=$(process_tree "$pid")
  first=$("$devtools" "$port" frames)
  before=$(ticks $tree)
  sleep "$seconds"
  after=$(ticks $tree)
  last=$("$devtools" "$port" frames)
  echo "cpu=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN {printf "%.1f", t * 100 / (s * hz)}')" \
    "fps=$(awk -v f=$((last - first)) -v s="$seconds" 'BEGIN {printf "%.1f", f / s}')" \
    "pss=$(memory Pss: $(process_tree "$pid"))" \
    "viewport=$("$devtools" "$port" viewport 10)"
  stop "$pid"
  rm -rf "$temp"
}

for movie in $movies; do
  for side in $sides; do : > "$work/$movie-$side.txt"; done
done
for run in $(seq "$runs"); do
  for movie in $movies; do
    for side in $sides; do
      result=$(play "$side" "$movie")
      echo "run $run: $movie, $side: $result" >&2
      echo "$result" >> "$work/$movie-$side.txt"
      [ "$side" != kelo ] || viewport=$(field viewport <<< "$result")
    done
  done
done

# The frame rate a movie asks for, from its header (after the stage's rectangle, 8.8 fixed).
frame_rate() {
  /usr/bin/python3 -c '
import sys, zlib
data = open(sys.argv[1], "rb").read()
body = zlib.decompress(data[8:]) if data[:3] == b"CWS" else data[8:]
rect_bytes = (5 + 4 * (body[0] >> 3) + 7) // 8
print("%g" % (body[rect_bytes + 1] + body[rect_bytes] / 256))' "$1"
}
# summary SIDE MOVIE -> "CPU %, FRAMES, PSS MiB"
summary() {
  printf '%6s %%, %5s, %4s MiB' "$(field cpu < "$work/$2-$1.txt" | median)" \
    "$(field fps < "$work/$2-$1.txt" | median)" "$(field pss < "$work/$2-$1.txt" | median)"
}
echo "median of $runs runs, over $seconds s of play after a click and a key, page $viewport:"
echo "  (each: processor time of all its processes as % of one core, frames drawn a second, PSS)"
printf '  %-10s %-5s' movie rate
for side in $sides; do printf ' | %-25s' "$side"; done
printf ' | CPU, Kelo / Chromium\n'
for movie in $movies; do
  printf '  %-10s %-5s' "$movie" "$(frame_rate "build/tests/movies/$movie.swf")"
  for side in $sides; do printf ' | %s' "$(summary "$side" "$movie")"; done
  printf ' | %s\n' "$(awk -v k="$(field cpu < "$work/$movie-kelo.txt" | median)" \
    -v b="$(field cpu < "$work/$movie-chromium.txt" | median)" 'BEGIN {printf "%.2f", k / b}')"
done
