#!/usr/bin/env bash
# 51 JPEG pictures of 1920 x 1080 to 51 thumbnails, against djpeg decoding the same files in full,
# in the same run; then the peak memory of one 16000 x 16000 JPEG's thumbnail.
#   bench/thumbnails.sh [RUNS]      (work files go to $BENCH_DIR, default build/bench-work)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
runs=${1:-5}

prepare_bench kelo-bench-thumbnails
mkdir "$work/pictures"
"$tool" make 1920 1080 "$work/pictures/0.jpg"
for i in $(seq 1 50); do cp "$work/pictures/0.jpg" "$work/pictures/$i.jpg"; done
"$tool" make 16000 16000 "$work/huge.jpg"
"$tool" make 1 1 "$work/tiny.jpg"

djpeg_each() {  # djpeg takes one file a run: one process for each picture
  for f in "$@"; do djpeg -outfile /dev/null "$f"; done
}
tiny51=()
for i in $(seq 51); do tiny51+=("$work/tiny.jpg"); done

# Process start-up is measured on a 1 x 1 picture and taken off both sides, so that decoding
# is compared with decoding: the player makes all its thumbnails in one process.
for name in kelo kelo_start djpeg djpeg_start; do : > "$work/$name.txt"; done
for _ in $(seq "$runs"); do
  elapsed s "$tool" thumbs "$work"/pictures/*.jpg >> "$work/kelo.txt"
  elapsed s "$tool" thumbs "$work/tiny.jpg" >> "$work/kelo_start.txt"
  elapsed s djpeg_each "$work"/pictures/*.jpg >> "$work/djpeg.txt"
  elapsed s djpeg_each "${tiny51[@]}" >> "$work/djpeg_start.txt"
done
for name in kelo kelo_start djpeg djpeg_start; do
  declare "$name=$(median < "$work/$name.txt")"
done
echo "kelo, 51 thumbnails in one process:     ${kelo} s (median of $runs; start-up ${kelo_start} s)"
echo "djpeg, 51 full decodes, a process each: ${djpeg} s (start-up of 51 processes ${djpeg_start} s)"
awk -v a="$kelo" -v as="$kelo_start" -v b="$djpeg" -v bs="$djpeg_start" \
  'BEGIN {printf "ratio of decoding time:                 %.3f (target at most 0.15)\n", (a - as) / (b - bs)}'
/usr/bin/time -f "%M" -o "$work/rss" "$tool" thumbs "$work/huge.jpg"
echo "16000 x 16000 JPEG thumbnail:           peak $(( $(cat "$work/rss") / 1024 )) MiB (target at most 16 MiB)"
rm -rf "$work"
