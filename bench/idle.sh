#!/usr/bin/env bash
# The player at rest: the bound demo player waiting on its game list (nothing played yet), the
# one-game demo player playing its game, and the same player with its game left playing on the
# next sheet (the description, reached with Ctrl+PageDown). Each is started, left SETTLE seconds
# (default 25) to settle, then watched for 10 s: the processor time of all its processes as % of
# one core, and their summed proportional set size (PSS). With BASELINE=PLAYER (an unbound
# player of another build, e.g. the last release), that player is bound to the same packs and
# measured in turns with this build's, in the same run. GAME_PACK=PAK plays that pack's game
# instead of the demo's (a one-game pack). Prints the median of RUNS runs of each.
#   bench/idle.sh [RUNS]             (work files go to $BENCH_DIR, default build/bench-work)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

if [ "${1:-}" != "--on-screen" ]; then
  runs=${1:-3}
  prepare_bench kelo-bench-window
  build/kelo-pack bind build/kelo build/demo/games.pak -o "$work/list-current" >/dev/null
  game_pack=$(realpath "${GAME_PACK:-build/demo/single.pak}")
  build/kelo-pack bind build/kelo "$game_pack" -o "$work/game-current" >/dev/null
  players="current"
  if [ -n "${BASELINE:-}" ]; then
    build/kelo-pack bind "$BASELINE" build/demo/games.pak -o "$work/list-baseline" >/dev/null
    build/kelo-pack bind "$BASELINE" "$game_pack" -o "$work/game-baseline" >/dev/null
    players="baseline current"
  fi
  allow_chromium_as_root
  status=0
  on_virtual_screen 1280x1024 "$0" --on-screen "$runs" "$work" "$players" || status=$?
  rm -rf "$work"
  exit "$status"
fi

runs=$2
work=$3
players=$4
settle=${SETTLE:-25}
hz=$(getconf CLK_TCK)

# measure PLAYER [STATE] -> "cpu=PERCENT pss=MIB"; STATE "sheet" turns to the next sheet once
# the player has settled, and waits 3 s more.
measure() {
  local temp pid tree before after window
  temp=$(mktemp -d)
  TMPDIR=$temp "$1" >/dev/null 2>&1 &
  pid=$!
  sleep "$settle"
  if [ "${2:-}" = sheet ]; then
    window=$(wait_for_window_of "$pid" 30)
    xdotool windowfocus --sync "$window" key ctrl+Next
    sleep 3
  fi
  tree=$(process_tree "$pid")
  before=$(ticks $tree)
  sleep 10
  after=$(ticks $tree)
  echo "cpu=$(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN {printf "%.1f", t * 100 / (10 * hz)}')" \
    "pss=$(memory Pss: $(process_tree "$pid")) private=$(memory Private_ $(process_tree "$pid"))"
  kill -TERM "$pid"
  wait "$pid" || true
  rm -rf "$temp"
}

states="list game sheet"
for state in $states; do
  for player in $players; do : > "$work/$state-$player.txt"; done
done
for run in $(seq "$runs"); do
  for state in $states; do
    player_of_state=$state
    [ "$state" = sheet ] && player_of_state=game
    for player in $players; do
      result=$(measure "$work/$player_of_state-$player" "$state")
      echo "run $run: $state, $player: $result" >&2
      echo "$result" >> "$work/$state-$player.txt"
    done
  done
done

echo "median of $runs runs, over 10 s after ${settle} s:"
for state in $states; do
  for player in $players; do
    label="$state, $player:"
    [ "$state" = list ] && label="idle on the list, $player:"
    [ "$state" = game ] && label="a game playing, $player:"
    [ "$state" = sheet ] && label="playing on the next sheet, $player:"
    printf '  %-40s %5s %% of a core, %4s MiB PSS, %4s MiB private\n' "$label" \
      "$(field cpu < "$work/$state-$player.txt" | median)" \
      "$(field pss < "$work/$state-$player.txt" | median)" \
      "$(field private < "$work/$state-$player.txt" | median)"
  done
done
