#!/usr/bin/env bash
# Checks every tracked C++ file (*.cpp, *.h) against .clang-format with
# clang-format 14. Exits 1 and lists the files that differ (with the number
# of lines that would change), 0 when all match.
#
#   scripts/check-format.sh         check only
#   scripts/check-format.sh --fix   rewrite the differing files in place
set -euo pipefail
source "$(dirname "$0")/common.sh"

fix=0
case "${1:-}" in
    "") ;;
    --fix) fix=1 ;;
    *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

clang_format="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$clang_format" ]; then
    echo "check-format: clang-format not found (scripts/install-deps.sh installs it)" >&2
    exit 2
fi

cd "$repo_root"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')

if [ "$fix" -eq 1 ]; then
    "$clang_format" -i --style=file "${files[@]}"
    exit 0
fi

differing=0
for f in "${files[@]}"; do
    if ! "$clang_format" --style=file "$f" | cmp -s "$f" -; then
        lines="$("$clang_format" --style=file "$f" | diff --old-line-format='o
' --new-line-format='' --unchanged-line-format='' "$f" - | wc -l || true)"
        echo "$f: $lines lines to change" >&2
        differing=$((differing + 1))
    fi
done

if [ "$differing" -gt 0 ]; then
    echo "check-format: $differing of ${#files[@]} files differ from .clang-format; run scripts/check-format.sh --fix" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files match .clang-format"
