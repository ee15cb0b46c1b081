#!/usr/bin/env bash
# From process start to the window on the screen: the bound player with a 51-entry pack (25 games
# with 1920 x 1080 JPEG pictures and 1 MiB movies) against the bound player with a pack without
# games (the window alone), and the start-up broken into its steps; the same pack's bytes copied
# twice with cat, same run. Prints the median of RUNS runs of each and the ratios.
#   bench/startup_window.sh [RUNS]      (work files go to $BENCH_DIR, default build/bench-work)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

if [ "${1:-}" != "--on-screen" ]; then
  runs=${1:-7}
  prepare_bench kelo-bench-window
  mkdir "$work/games"
  # 25 games: a photo-like 1920 x 1080 JPEG and a 1 MiB movie each.
  build/bench/kelo-bench-thumbnails make 1920 1080 "$work/games/picture.jpg"
  { printf 'FWS\012'; head -c $((1048576 - 4)) /dev/urandom; } > "$work/games/movie.swf"
  for i in $(seq 1 25); do
    cp "$work/games/picture.jpg" "$work/games/game$i.jpg"
    cp "$work/games/movie.swf" "$work/games/game$i.swf"
    printf 'name: 小游戏 %d\nmovie: game%d.swf\npicture: game%d.jpg\n' "$i" "$i" "$i"
    printf 'description: 第 %d 个游戏，用方向键控制。\n\n' "$i"
  done > "$work/games/games.manifest"
  rm "$work/games/picture.jpg" "$work/games/movie.swf"
  build/kelo-pack create "$work/games/games.manifest" -o "$work/pack.pak" >/dev/null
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
  build/kelo-pack bind build/kelo "$work/pack.pak" -o "$work/kelo-games" >/dev/null
  build/kelo-pack bind build/kelo "$work/empty.pak" -o "$work/kelo-empty" >/dev/null
  rm -rf "$work/games"
  allow_chromium_as_root
  status=0
  on_virtual_screen 1280x1024 "$0" --on-screen "$runs" "$work" "$tool" || status=$?
  rm -rf "$work"
  exit "$status"
fi

runs=$2
work=$3
tool=$4
image=$(stat -c %s build/kelo)
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p"; }  # the value of NAME=VALUE in each line
cat_twice() {
  cat "$work/pack.pak" > "$work/copy1" && cat "$work/copy1" > "$work/copy2"
}

for name in games empty steps cat; do : > "$work/$name.txt"; done
: > "$work/log"
trap 'grep "^kelo" "$work/log" >&2' ERR  # the launcher's and the player's complaints
for run in $(seq "$runs"); do
  # Alternate which player goes first, so neither always meets a warmer machine.
  if [ $((run % 2)) -eq 1 ]; then order="games empty"; else order="empty games"; fi
  for pack in $order; do
    sync
    "$tool" launch "$work/kelo-$pack" 2>>"$work/log" | field mapped >> "$work/$pack.txt"
  done
  sync
  "$tool" launch "$tool" steps @start "$work/kelo-games" "$image" "$work/kelo-empty" \
    2>>"$work/log" | grep '^games=' >> "$work/steps.txt"
  sync
  elapsed ms cat_twice >> "$work/cat.txt"
  rm -f "$work/copy1" "$work/copy2"
  echo "run $run: games $(tail -1 "$work/games.txt") ms, empty $(tail -1 "$work/empty.txt") ms," \
    "cat twice $(tail -1 "$work/cat.txt") ms; steps: $(tail -1 "$work/steps.txt")"
done

games=$(median < "$work/games.txt")
empty=$(median < "$work/empty.txt")
catted=$(median < "$work/cat.txt")
echo
echo "process start -> window shown, median of $runs (pack $(($(stat -c %s "$work/pack.pak") / 1024)) KiB)"
echo "  51-entry pack (25 games):   ${games} ms"
echo "  pack of two small games:     ${empty} ms"
awk -v a="$games" -v b="$empty" 'BEGIN {printf "  ratio:                      %.2f (target at most 1.5)\n", a / b}'
echo "  cat of the pack twice:      ${catted} ms"
echo "steps of the 51-entry start-up, in-process, median of $runs"
for step in start_to_main application window payload unpack catalogue fill show exposed \
  payload_cpu unpack_cpu catalogue_cpu fill_cpu; do
  printf '  %-24s %8s ms\n' "$step" "$(field "$step" < "$work/steps.txt" | median)"
done
echo "  (fill: target under 20 ms)"
