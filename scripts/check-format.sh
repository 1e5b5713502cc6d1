#!/usr/bin/env bash
# Fails when a C++ file of the project is not formatted as .clang-format says. The program's
# own source is kept exactly as it was written, so it is left out.
#   bash scripts/check-format.sh          check (CI)
#   bash scripts/check-format.sh --fix    format the files in place
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
    echo "check-format: clang-format is not installed (bash scripts/setup.sh test)" >&2
    exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^src/edamaru\.cpp$')
if [ "${1:-}" = --fix ]; then
    "$format" -i "${files[@]}"
    exit 0
fi
bad=()
for f in "${files[@]}"; do
    if ! "$format" "$f" | cmp -s - "$f"; then
        bad+=("$f")
    fi
done
if [ ${#bad[@]} -gt 0 ]; then
    echo "check-format: not formatted (bash scripts/check-format.sh --fix):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
