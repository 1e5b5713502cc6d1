#!/usr/bin/env bash
# Installs what building and running need when it is missing (not the test tools), builds the
# program with everything `cmake --install build` takes, and starts it with the arguments
# given: bash scripts/run.sh [-h | --help | --version]. The build's lines go to standard
# error, so that standard output is the program's alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
echo "run: building build/edamaru" >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target edamaru_installed >&2
exec build/edamaru "$@"
