#!/usr/bin/env bash
# Lays out the product's code with .clang-format.
#   scripts/format.sh          rewrites the files in place
#   scripts/format.sh --check  changes nothing; fails, naming the files, when one is not laid out
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files -- common dsp state presets update processor editor resources | grep -E '\.(h|cpp)$')
if [ "${1:-}" = --check ]; then
  clang-format-14 --dry-run --Werror "${files[@]}" 2>&1 | grep -o '^[^:]*\.\(h\|cpp\)' | sort -u | sed 's/^/format: not laid out: /' || true
  clang-format-14 --dry-run --Werror "${files[@]}" >/dev/null 2>&1 || { echo "format: run scripts/format.sh"; exit 1; }
else
  clang-format-14 -i "${files[@]}"
fi
