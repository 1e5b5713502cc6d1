#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and
# runs the whole native test suite there (the browser page's test, whose WebAssembly is not
# sanitized, runs in the ordinary build). Any report, from the tests or from a program they
# start, fails the script: reports go to files under build-asan/reports/, which must stay empty.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "sanitize: building build-asan/"
# -O1, as the sanitizers' own documentation has it, and line tables only (-g1): reports still
# name every frame's file and line, and the build takes about a third of -O2 -g's time.
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEDAMARU_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
reports=$PWD/build-asan/reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:exitcode=86:log_path=$reports/asan
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan
# The window's tests (long storms of signals and keys under Xvfb) run beside the rest, not
# after it. The page's test is not run here: its WebAssembly is not sanitized, and the native
# runs it compares with are the other tests' (the ordinary suite runs it).
echo "sanitize: running the suite"
status=0
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -E '^Window\.|^Web\.' \
    </dev/null >build-asan/suite.log 2>&1 &
rest=$!
# The system libraries behind the window (SDL's D-Bus connection, the GL driver that SDL
# unloads at exit) keep memory to the end that is not ours and that no stack names: in the
# window's tests every error counts, leaks do not.
ASAN_OPTIONS=${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0} \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -R '^Window\.' </dev/null ||
    status=$?
wait "$rest" || status=$?
cat build-asan/suite.log
if [ -n "$(ls -A "$reports")" ]; then
    echo "sanitize: reports:" >&2
    cat "$reports"/* >&2
    status=1
fi
exit "$status"
