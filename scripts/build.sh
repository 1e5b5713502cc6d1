#!/usr/bin/env bash
# Installs what is missing (the test tools too) and builds everything into build/ (program,
# tests, tools).
# Another build: bash scripts/build.sh DIR [CMAKE OPTIONS...] (the sanitizer and fuzz builds).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
werror=OFF
if [ "${CI:-}" = true ]; then
    werror=ON
fi
dir=${1:-build}
shift $(($# > 0 ? 1 : 0))
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DEDAMARU_WERROR="$werror" "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
