#!/usr/bin/env bash
# Checks that every C++ source and header of the project follows .clang-format,
# with the clang-format version the install script pins (formatting differs
# between versions). With --fix, reformats them in place instead.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
formatter="${MORVEL_CLANG_FORMAT:-clang-format-14}"
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
# git lists nothing outside a checkout, or in one it refuses (another
# owner's), and says so only on stderr: an empty list would pass unchecked.
if [ "${#files[@]}" -eq 0 ]; then
    echo "check-format: git lists no C++ file in $root (not a git checkout, or one git refuses); nothing was checked" >&2
    exit 1
fi
if [ "${1:-}" = --fix ]; then
    "$formatter" -i "${files[@]}"
else
    "$formatter" --dry-run --Werror "${files[@]}"
fi
