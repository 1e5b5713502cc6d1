#!/usr/bin/env bash
# Installs what building and running need when it is missing (not the test tools), builds the
# program, and starts it with the arguments given: bash scripts/run.sh [--help | --version].
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
echo "run: building build/edamaru" >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target edamaru
exec build/edamaru "$@"
