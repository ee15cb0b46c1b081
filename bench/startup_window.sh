#!/usr/bin/env bash
# From process start to the window on the screen: the bound player with a 51-entry pack (25 games
# with 1920 x 1080 JPEG pictures and 1 MiB movies, the first game the probe movie) and with a pack
# of two small games (the window almost alone), and the start-up broken into its steps; the same
# pack's bytes copied twice with cat. Then, for the 51-entry pack: the peak memory of the window
# left idle (nothing played; 10 s after it shows), and a double-click on the first game 1 s (and
# 5 s) after the window shows to its first frame on the screen; for a one-game pack of the probe
# movie: start to the game's first frame. With BASELINE=PLAYER (an unbound player of another
# build), that player is bound to the same packs and measured in turns with this build's, in the
# same run. Prints the median of RUNS runs of each and the ratios.
#   bench/startup_window.sh [RUNS]      (work files go to $BENCH_DIR, default build/bench-work)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

if [ "${1:-}" != "--on-screen" ]; then
  runs=${1:-7}
  prepare_bench kelo-bench-window
  mkdir "$work/games"
  # 25 games: a photo-like 1920 x 1080 JPEG and a 1 MiB movie each; the first plays the probe
  # movie, whose first frame is seen on the screen.
  build/bench/kelo-bench-thumbnails make 1920 1080 "$work/games/picture.jpg"
  # The header declares the movie's own length (1 MiB), which the pack tool checks.
  { printf 'FWS\012\000\000\020\000'; head -c $((1048576 - 8)) /dev/urandom; } > "$work/games/movie.swf"
  for i in $(seq 1 25); do
    cp "$work/games/picture.jpg" "$work/games/game$i.jpg"
    cp "$work/games/movie.swf" "$work/games/game$i.swf"
    printf 'name: 小游戏 %d\nmovie: game%d.swf\npicture: game%d.jpg\n' "$i" "$i" "$i"
    printf 'description: 第 %d 个游戏，用方向键控制。\n\n' "$i"
  done > "$work/games/games.manifest"
  cp build/tests/movies/probe.swf "$work/games/game1.swf"
  rm "$work/games/picture.jpg" "$work/games/movie.swf"
  # (Its warnings, that the pictures are shown cropped, are what the benchmark wants.)
  build/kelo-pack create "$work/games/games.manifest" -o "$work/pack.pak" >/dev/null 2>&1
  # The window almost alone: two of the demo's small games (a pack without any game does not
  # start at all).
  mkdir "$work/small"
  cp build/demo/breakout.swf build/demo/breakout.gif build/demo/memory.swf build/demo/memory.jpg \
    "$work/small/"
  cat > "$work/small/games.manifest" <<'MANIFEST'
name: 一
movie: breakout.swf
picture: breakout.gif

name: 二
movie: memory.swf
picture: memory.jpg
MANIFEST
  build/kelo-pack create "$work/small/games.manifest" -o "$work/empty.pak" >/dev/null
  rm -rf "$work/small"
  # One game, which the player starts by itself.
  mkdir "$work/one"
  cp build/tests/movies/probe.swf "$work/one/probe.swf"
  cp "$work/games/game1.jpg" "$work/one/probe.jpg"
  printf 'name: 探针\nmovie: probe.swf\npicture: probe.jpg\n' > "$work/one/games.manifest"
  build/kelo-pack create "$work/one/games.manifest" -o "$work/one.pak" >/dev/null 2>&1
  rm -rf "$work/one"
  players="current"
  if [ -n "${BASELINE:-}" ]; then
    players="baseline current"
  fi
  for player in $players; do
    program=build/kelo
    if [ "$player" = baseline ]; then program=$BASELINE; fi
    for pack in pack empty one; do
      build/kelo-pack bind "$program" "$work/$pack.pak" -o "$work/$player-$pack" >/dev/null
    done
  done
  rm -rf "$work/games"
  allow_chromium_as_root
  status=0
  on_virtual_screen 1280x1024 "$0" --on-screen "$runs" "$work" "$tool" "$players" || status=$?
  rm -rf "$work"
  exit "$status"
fi

runs=$2
work=$3
tool=$4
players=$5
image=$(stat -c %s build/kelo)
cat_twice() {
  cat "$work/pack.pak" > "$work/copy1" && cat "$work/copy1" > "$work/copy2"
}
# launch NAME [OPTION...] PLAYER: one start of PLAYER, its output added to $work/NAME.txt, in a
# temporary folder of its own (the run folder, the web engine's runtime files).
launch() {
  local name=$1 temp
  shift
  temp=$(mktemp -d)
  sync
  TMPDIR=$temp "$tool" launch "$@" 2>>"$work/log" | tr '\n' ' ' >> "$work/$name.txt"
  echo >> "$work/$name.txt"
  rm -rf "$temp"
}

: > "$work/log"
trap 'grep "^kelo" "$work/log" >&2' ERR  # the launcher's and the player's complaints
for run in $(seq "$runs"); do
  # Alternate which player goes first, so neither always meets a warmer machine.
  order=$players
  if [ $((run % 2)) -eq 0 ]; then order=$(echo "$players" | tr ' ' '\n' | tac | tr '\n' ' '); fi
  for player in $order; do
    # Left idle 10 s after showing (the runtime has long been ready), then closed.
    launch "$player-idle" --idle 10000 "$work/$player-pack"
    launch "$player-click" --click 1000 "$work/$player-pack"
    # The same once the runtime is warm: what a double-click costs by itself.
    launch "$player-warm" --click 5000 "$work/$player-pack"
    launch "$player-one" --frame "$work/$player-one"
    launch "$player-empty" "$work/$player-empty"
    echo "run $run, $player: $(tail -1 "$work/$player-idle.txt")| $(tail -1 "$work/$player-click.txt")|" \
      "warm $(tail -1 "$work/$player-warm.txt")| one game $(tail -1 "$work/$player-one.txt")|" \
      "two games $(tail -1 "$work/$player-empty.txt")"
  done
  sync
  "$tool" launch "$tool" steps @start "$work/current-pack" "$image" "$work/current-empty" \
    2>>"$work/log" | grep '^games=' >> "$work/steps.txt"
  sync
  elapsed ms cat_twice >> "$work/cat.txt"
  rm -f "$work/copy1" "$work/copy2"
  echo "run $run: cat twice $(tail -1 "$work/cat.txt") ms; steps: $(tail -1 "$work/steps.txt")"
done

echo
echo "median of $runs (pack $(($(stat -c %s "$work/pack.pak") / 1024)) KiB)"
printf '  %-44s' ""
for player in $players; do printf '%12s' "$player"; done
echo
row() {  # row TITLE FILE FIELD [FILE2]: the median of FIELD in each player's FILE (and FILE2)
  printf '  %-44s' "$1"
  for player in $players; do
    printf '%12s' "$(cat "$work/$player-$2.txt" ${4:+"$work/$player-$4.txt"} | field "$3" | median)"
  done
  echo
}
row "51-entry pack: start -> window shown (ms)" idle mapped click
row "two small games: start -> window shown (ms)" empty mapped
row "double-click 1 s after -> first frame (ms)" click frame
row "double-click 5 s after -> first frame (ms)" warm frame
row "one game: start -> first frame (ms)" one frame
row "idle on the list: player's peak RSS (KiB)" idle hwm
row "idle: peak RSS of all processes, summed (KiB)" idle hwm_all
row "idle on the list: PSS of all processes (KiB)" idle pss
if [ "$players" = "baseline current" ]; then
  awk -v a="$(cat "$work/current-idle.txt" "$work/current-click.txt" | field mapped | median)" \
    -v b="$(cat "$work/baseline-idle.txt" "$work/baseline-click.txt" | field mapped | median)" \
    'BEGIN {printf "  window shown, current / baseline: %.2f (target at most 0.6)\n", a / b}'
fi
echo "  cat of the pack twice:      $(median < "$work/cat.txt") ms"
echo "steps of the 51-entry start-up (this build), in-process, median of $runs"
for step in start_to_main application window payload unpack catalogue fill show exposed paint \
  host_start page_loaded runtime_ready payload_cpu unpack_cpu catalogue_cpu fill_cpu; do
  printf '  %-24s %8s ms\n' "$step" "$(field "$step" < "$work/steps.txt" | median)"
done
echo "  (fill: target under 20 ms)"
