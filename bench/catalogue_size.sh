#!/usr/bin/env bash
# The player on a hostile catalogue: a pack whose catalogue names the demo's breakout movie and
# picture for each of N games (a pack that kelo-pack create would refuse, so it is written here
# byte by byte). For each N, start -> window shown and the player's peak resident memory (its
# own process, VmHWM) as kelo-bench-window launch --idle 0 reads them; with BASELINE=PLAYER (an
# unbound player of another build), that player is bound to the same packs and measured in turns
# with this build's. Prints the median of RUNS runs of each.
#   bench/catalogue_size.sh [RUNS] [N...]     (default: 5 runs of 2 2000 10000 games)
# It measures the tree as built (scripts/build.sh, or cmake --build build); work files go to
# $BENCH_DIR, default build/bench-work.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

if [ "${1:-}" != "--on-screen" ]; then
  runs=${1:-5}
  shift || true
  counts=${*:-2 2000 10000}
  tool=build/bench/kelo-bench-window
  work=${BENCH_DIR:-build/bench-work}
  rm -rf "$work"
  mkdir -p "$work"
  players="current"
  if [ -n "${BASELINE:-}" ]; then
    players="baseline current"
  fi
  for n in $counts; do
    python3 - "$work" "$n" build/demo/breakout.swf build/demo/breakout.gif <<'PY'
import struct, sys
work, n, movie, picture = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
catalogue = b"".join(("游戏 %d|x|用方向键控制。|breakout.swf|breakout.gif@IY@\r\n" % (i + 1))
                     .encode("gbk") for i in range(n))
files = [(b"filelist.txt", catalogue), (b"breakout.swf", open(movie, "rb").read()),
         (b"breakout.gif", open(picture, "rb").read())]
# The pack: the files' data, a directory of 51 slots of 120 bytes (name length, name, where the
# next slot's data starts at 104, size at 112) and the count at 6120, then "mzrpk".
data, directory = b"", bytearray(6128)
for slot, (name, body) in enumerate(files):
    data += body
    base = slot * 120
    directory[base] = len(name)
    directory[base + 1:base + 1 + len(name)] = name
    struct.pack_into("<i", directory, base + 104, len(data))
    struct.pack_into("<q", directory, base + 112, len(body))
struct.pack_into("<i", directory, 51 * 120, len(files))
open(f"{work}/games-{n}.pak", "wb").write(data + bytes(directory) + b"mzrpk")
PY
    for player in $players; do
      program=build/kelo
      if [ "$player" = baseline ]; then program=$BASELINE; fi
      build/kelo-pack bind "$program" "$work/games-$n.pak" -o "$work/$player-$n" >/dev/null 2>&1
    done
  done
  allow_chromium_as_root
  status=0
  on_virtual_screen 1280x1024 "$0" --on-screen "$runs" "$work" "$tool" "$players" "$counts" ||
    status=$?
  rm -rf "$work"
  exit "$status"
fi

runs=$2
work=$3
tool=$4
players=$5
counts=$6
: > "$work/log"
for run in $(seq "$runs"); do
  # Alternate which player goes first, so neither always meets a warmer machine.
  order=$players
  if [ $((run % 2)) -eq 0 ]; then order=$(echo "$players" | tr ' ' '\n' | tac | tr '\n' ' '); fi
  for n in $counts; do
    for player in $order; do
      temp=$(mktemp -d)
      sync
      line=$(TMPDIR=$temp "$tool" launch --idle 0 "$work/$player-$n" 2>>"$work/log" | tr '\n' ' ')
      rm -rf "$temp"
      echo "$line" >> "$work/$player-$n.txt"
      echo "run $run, $n games, $player: $line"
    done
  done
done

echo
echo "median of $runs"
printf '  %-10s%-12s%18s%26s\n' games player "window shown (ms)" "player's peak RSS (MiB)"
for n in $counts; do
  for player in $players; do
    shown=$(sed -n 's/.*mapped=\([0-9.]*\).*/\1/p' "$work/$player-$n.txt" | median)
    hwm=$(sed -n 's/.* hwm=\([0-9]*\).*/\1/p' "$work/$player-$n.txt" | median)
    printf '  %-10s%-12s%18s%26s\n' "$n" "$player" "$shown" "$((hwm / 1024))"
  done
done
