#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and
# runs the whole test suite there. Any report, from the tests or from a program they start,
# fails the script: reports go to files under build-asan/reports/, which must stay empty.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEDAMARU_SANITIZE=ON \
    >/dev/null
reports=$PWD/build-asan/reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:exitcode=86:log_path=$reports/asan
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan
status=0
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -E '^Window\.' </dev/null || status=$?
# The system libraries behind the window (SDL's D-Bus connection, the GL driver that SDL
# unloads at exit) keep memory to the end that is not ours and that no stack names: in the
# window's tests every error counts, leaks do not.
ASAN_OPTIONS=${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0} \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -R '^Window\.' </dev/null ||
    status=$?
if [ -n "$(ls -A "$reports")" ]; then
    echo "sanitize: reports:" >&2
    cat "$reports"/* >&2
    status=1
fi
exit "$status"
