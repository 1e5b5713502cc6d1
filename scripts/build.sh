#!/usr/bin/env bash
# Installs what is missing and builds everything into build/ (program, tests, tools).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
werror=OFF
if [ "${CI:-}" = true ]; then
    werror=ON
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DEDAMARU_WERROR="$werror" >/dev/null
cmake --build build -j"$(nproc)"
