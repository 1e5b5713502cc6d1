#!/usr/bin/env bash
# The program builds without the test tools (what `scripts/setup.sh run` leaves out): a fresh
# build directory that may not find GoogleTest or Google Benchmark builds edamaru, which runs.
#   program_alone_test.sh SOURCE
set -euo pipefail
source=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake -S "$source" -B "$tmp" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log"; exit 1; }
grep -q 'No GoogleTest: no tests, no benchmarks' "$tmp/configure.log" ||
    { echo "FAILED: the configure step did not say the tests are left out"; exit 1; }
cmake --build "$tmp" -j"$(nproc)" --target edamaru >/dev/null
status=0
printf '3\rn' | PC98_DISPLAY= "$tmp/edamaru" >/dev/null 2>"$tmp/err" || status=$?
if [ "$status" -ne 1 ] || [ -s "$tmp/err" ]; then
    echo "FAILED: the program alone gave $status: $(cat "$tmp/err")"
    exit 1
fi
