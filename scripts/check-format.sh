#!/usr/bin/env bash
# Fails, listing the files, when a C or C++ file of the tree differs from what clang-format makes
# of it with the repository's .clang-format. --fix formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if ! "$format" --dry-run --Werror "${files[@]}" 2>/dev/null; then
  echo "These files are not formatted (scripts/check-format.sh --fix formats them):" >&2
  for file in "${files[@]}"; do
    "$format" --dry-run --Werror "$file" >/dev/null 2>&1 || echo "  $file" >&2
  done
  exit 1
fi
