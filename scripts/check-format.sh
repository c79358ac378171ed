#!/usr/bin/env bash
# Checks that every C++ source of the project is formatted by the repository's .clang-format;
# prints what differs and exits non-zero otherwise. `scripts/check-format.sh --fix` formats
# them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=(--dry-run -Werror)
[ "${1:-}" = "--fix" ] && mode=(-i)

# Tracked and new files alike, build folders excluded; outside a checkout, every source file.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t listed < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
    sources=()
    for file in "${listed[@]}"; do
        [ -f "$file" ] && sources+=("$file")
    done
else
    mapfile -t sources < <(find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print)
fi
[ ${#sources[@]} -eq 0 ] && exit 0
clang-format "${mode[@]}" "${sources[@]}"
