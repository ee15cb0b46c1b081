#!/usr/bin/env bash
# Starts the player on the demo pack under a virtual screen and photographs it: the game list
# (docs/screenshot.png) and, after a double-click on the first game and a few key presses, the
# game in play (docs/screenshot-playing.png); then one demo movie opened by the player itself
# (docs/screenshot-movie.png) and a player cut short, which cannot start
# (docs/screenshot-damaged.png, and as a Chinese user sees it, docs/screenshot-damaged-zh.png);
# last, the report kelo-pack make writes of the demo's games and
# four test movies, as the window suite shows it (docs/screenshot-report.png). Another folder may
# be given for the files.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
folder=${1:-docs}
mkdir -p "$folder"

scripts/install-deps.sh
scripts/build.sh >/dev/null
build/kelo-pack bind build/kelo build/demo/games.pak -o build/kelo-demo
allow_chromium_as_root

# The player is stopped, not closed, so it runs in a temporary folder of its own.
export TMPDIR=$(mktemp -d)
trap 'rm -rf "$TMPDIR"' EXIT
on_virtual_screen 900x700 bash -c '
  set -euo pipefail
  source scripts/lib.sh
  build/kelo-demo 2>/dev/null &
  player=$!
  if ! window=$(wait_for_window "^Kelo小游戏" 20); then
    echo "screenshot.sh: the player showed no window" >&2
    exit 1
  fi
  sleep 3  # let the window paint
  import -window "$window" "'"$folder"'/screenshot.png"

  # The first game sits at the top left of the list: double-click it, then steer.
  xdotool mousemove --window "$window" 76 66 click --repeat 2 --delay 100 1
  sleep 2
  for key in space Up Right; do
    xdotool key "$key"
    sleep 0.4
  done
  import -window "$window" "'"$folder"'/screenshot-playing.png"
  kill $player
  wait $player || true
'
# shot WINDOW-TITLE FILE COMMAND [ARG...]: starts the command under a window manager (so that
# the caption shows), waits for a window of that title and photographs the whole screen with it,
# then stops the command.
shot() {
  on_virtual_screen 900x640 bash -c '
    set -euo pipefail
    source scripts/lib.sh
    openbox --sm-disable 2>/dev/null &
    manager=$!
    wait_for_window_manager 20
    "${@:3}" 2>/dev/null &
    player=$!
    wait_for_window "$1" 20 >/dev/null || true
    sleep 3  # let it paint
    import -window root "$2"
    kill $player $manager
    wait $player || true
  ' shot "$@"
}
cp build/demo/snake.swf "$TMPDIR/snake.swf"
shot "snake.swf" "$folder/screenshot-movie.png" build/kelo "$TMPDIR/snake.swf"
head -c "$(($(stat -c %s build/kelo-demo) - 5000))" build/kelo-demo > "$TMPDIR/my-games"
chmod +x "$TMPDIR/my-games"
shot "^Kelo小游戏$" "$folder/screenshot-damaged.png" env LC_ALL=C.UTF-8 LANGUAGE= "$TMPDIR/my-games"
# The same box for a Chinese user.
shot "^Kelo小游戏$" "$folder/screenshot-damaged-zh.png" env LC_ALL=zh_CN.UTF-8 "$TMPDIR/my-games"
KELO_REPORT_SCREENSHOT="$(realpath "$folder")/screenshot-report.png" DBUS_SESSION_BUS_ADDRESS=disabled: \
  on_virtual_screen 1280x1024 build/tests/ui/report_page_test \
  theReportShowsEveryGameWithItsPicturesAndVerdict >/dev/null
echo "wrote $folder/screenshot.png, screenshot-playing.png, screenshot-movie.png," \
  "screenshot-damaged.png, screenshot-damaged-zh.png and screenshot-report.png"
