#!/usr/bin/env bash
# Builds the fuzz targets into build-fuzz/ and runs each one from its seed corpus.
#   bash scripts/fuzz.sh                 every target for a bounded number of runs (CI)
#   bash scripts/fuzz.sh gets text       only those targets
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh   each target for ten minutes instead
# New inputs go to build-fuzz/corpus/<target>/ (kept between runs); a crash, a sanitizer
# report or a leak leaves its input in build-fuzz/crashes/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
# Line tables only (-g1): a crash's report names its files and lines, and the build is faster.
bash scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DEDAMARU_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null

# Runs per target in CI: about a minute in all on two cores.
declare -A runs=([gets]=12000 [text]=2000 [line]=30000 [settings]=400000 [keys]=2000000
    [typed]=200000)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for exe in build-fuzz/fuzz/*_fuzz; do
        targets+=("$(basename "$exe" _fuzz)")
    done
fi

mkdir -p build-fuzz/crashes
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
# One target at a time per core.
run_target()
{
    local t=$1
    local budget log done_line
    mkdir -p "build-fuzz/corpus/$t"
    if [ -n "${FUZZ_SECONDS:-}" ]; then
        budget=(-max_total_time="$FUZZ_SECONDS")
    else
        budget=(-runs="$2" -max_total_time=60)
    fi
    log="build-fuzz/$t.log"
    if "build-fuzz/fuzz/${t}_fuzz" "${budget[@]}" -max_len=512 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="build-fuzz/crashes/$t-" -print_final_stats=1 \
        "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
        done_line=$(grep -E '^Done [0-9]+ runs' "$log" | tail -1)
        echo "fuzz: $t: ${done_line:-done}"
    else
        echo "fuzz: $t: FAILED (log: $log)" >&2
        grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" >&2 || tail -20 "$log" >&2
        return 1
    fi
}
export -f run_target
export FUZZ_SECONDS
for t in "${targets[@]}"; do
    printf '%s %s\n' "$t" "${runs[$t]:-10000}"
done | xargs -P "$(nproc)" -L 1 bash -c 'run_target "$@"' _
