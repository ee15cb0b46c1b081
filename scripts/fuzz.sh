#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) and runs them.
#   scripts/fuzz.sh                 every target for 60 s
#   scripts/fuzz.sh TARGET [SECS]   one target (extract_all, catalogue, ...)
#   scripts/fuzz.sh --smoke         every target for 10 s (CI: they still build and run)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

seconds=60
targets=()
if [ "${1:-}" = "--smoke" ]; then
  seconds=10
elif [ -n "${1:-}" ]; then
  targets=("$1")
  seconds=${2:-60}
fi

scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKELO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build_tree build-fuzz
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(ls build-fuzz/fuzz | sed -n 's/^fuzz_//p'))
fi
for target in "${targets[@]}"; do
  work=build-fuzz/corpus-$target
  mkdir -p "$work"
  echo "== fuzz_$target for ${seconds}s"
  build-fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    "$work" "fuzz/seeds/$target" 2>&1 | grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|==|SUMMARY|.*ERROR)" || true
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    echo "fuzz_$target found a fault" >&2
    exit 1
  fi
done
