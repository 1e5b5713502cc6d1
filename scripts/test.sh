#!/usr/bin/env bash
# The test command (CI runs it): installs what is missing, checks the layering and the
# formatting, builds, and runs every test: the whole suite in the ordinary build (the browser
# build's page in headless Chromium among it), the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzz targets for a bounded number of inputs, and a new
# minimal Debian root that runs the README's first command (as root; scripts/fresh-machine.sh).
# The slow phases run side by side; each writes a log under build-logs/, and the test command
# prints when each starts and ends, what is running meanwhile, every failure's log, and last
# one line that sums up the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."
logs=$PWD/build-logs
rm -rf "$logs"
mkdir -p "$logs"
start=$SECONDS

say() {
    echo "test: [$((SECONDS - start)) s] $*"
}

# The phases: name -> "passed", "failed" or "skipped: why"; their times and their tests.
declare -A result seconds tests_passed tests_failed tests_skipped began
order=()

# phase NAME COMMAND...: runs COMMAND in the foreground, its output to build-logs/NAME.log.
phase() {
    local name=$1
    shift
    order+=("$name")
    began[$name]=$SECONDS
    say "$name: started"
    if "$@" >"$logs/$name.log" 2>&1 </dev/null; then
        result[$name]=passed
    else
        result[$name]=failed
    fi
    finish "$name"
}

# in_background NAME COMMAND...: the same, in the background; `wait_for NAME` collects it.
declare -A pid
in_background() {
    local name=$1
    shift
    order+=("$name")
    began[$name]=$SECONDS
    say "$name: started (in the background)"
    # A session of its own, so that all it started can be ended with it; NAME.running marks
    # it running for the ticker.
    touch "$logs/$name.running"
    setsid bash -c '"$@"; status=$?; rm -f "$0"; exit "$status"' "$logs/$name.running" "$@" \
        >"$logs/$name.log" 2>&1 </dev/null &
    pid[$name]=$!
}
wait_for() {
    local name=$1
    if wait "${pid[$name]}"; then
        result[$name]=passed
    else
        result[$name]=failed
    fi
    unset "pid[$name]"
    finish "$name"
}

skip() { # NAME WHY
    order+=("$1")
    result[$1]="skipped: $2"
    seconds[$1]=0
    say "$1: skipped ($2)"
}

# The counts of a ctest run, from the lines its log ends with.
count_tests() { # NAME
    local log=$logs/$1.log line total failed skipped
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" || true)
    [ -n "$line" ] || return 0
    total=0
    failed=0
    while read -r l; do
        total=$((total + $(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$l")))
        failed=$((failed + $(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$l")))
    done <<<"$line"
    skipped=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log" || true)
    tests_failed[$1]=$failed
    tests_skipped[$1]=$skipped
    tests_passed[$1]=$((total - failed - skipped))
}

finish() { # NAME
    local name=$1 what
    seconds[$name]=$((SECONDS - began[$name]))
    count_tests "$name"
    what=${result[$name]}
    if [ -n "${tests_passed[$name]:-}" ]; then
        what="$what: ${tests_passed[$name]} passed, ${tests_failed[$name]} failed"
    fi
    say "$name: $what in ${seconds[$name]} s"
}

# Every 30 s, what is running in the background and the last progress line of each.
ticker() {
    while sleep 30; do
        local line="" name last
        for name in "$@"; do
            [ -f "$logs/$name.running" ] || continue
            last=$(grep -aE '^\[ *[0-9]+%\]|^ *[0-9]+/[0-9]+ Test|^fresh-machine: \[|^fuzz: ' \
                "$logs/$name.log" 2>/dev/null | tail -1 | cut -c1-70 || true)
            line="$line; $name${last:+ ($last)}"
        done
        [ -n "$line" ] && say "running${line#;}"
    done
}

phase layers bash scripts/check-layers.sh
phase setup bash -c 'bash scripts/setup.sh test && bash scripts/web.sh setup'
# The sets are installed: the scripts below do not look again.
export EDAMARU_SET_UP=1
phase format bash scripts/check-format.sh

background=(sanitizers fuzz fresh-machine suite)
ticker "${background[@]}" &
ticker_pid=$!
# On any way out the background phases end too, with all they started.
stop_all() {
    local p
    kill "$ticker_pid" 2>/dev/null || true
    for p in "${pid[@]}"; do
        kill -TERM -- "-$p" 2>/dev/null || true
    done
}
trap stop_all EXIT

# The slow phases, side by side with the ordinary build and its suite. The fresh machine
# downloads and builds at the lowest priority, so that it takes only what the rest leaves.
in_background sanitizers bash scripts/sanitize.sh
if [ "$(id -u)" -eq 0 ]; then
    in_background fresh-machine nice -n 19 bash scripts/fresh-machine.sh
else
    skip fresh-machine "needs root, as in CI: sudo bash scripts/fresh-machine.sh"
fi
phase build bash scripts/build.sh
# The fuzz targets give way to the sanitizers' build, which is the longest phase.
in_background fuzz nice -n 10 bash scripts/fuzz.sh
# The suite runs while the browser build is made; the page's test once it is.
if [ "${result[build]}" = passed ]; then
    in_background suite ctest --test-dir build --output-on-failure --no-tests=error \
        -j"$(nproc)" -E '^Web\.'
    phase web bash scripts/web.sh build
    if [ "${result[web]}" = passed ]; then
        phase page ctest --test-dir build --output-on-failure --no-tests=error -R '^Web\.'
    else
        skip page "the browser build failed"
    fi
    wait_for suite
else
    skip suite "the build failed"
    skip web "the build failed"
    skip page "the build failed"
fi
for name in sanitizers fuzz; do
    wait_for "$name"
done
rest_took=$((SECONDS - start))
if [ -n "${pid[fresh-machine]:-}" ]; then
    say "waiting for the fresh machine"
    wait_for fresh-machine
fi
kill "$ticker_pid" 2>/dev/null || true

# What failed, with its log (a ctest log: its failures' output and the list at its end).
failed_phases=0
for name in "${order[@]}"; do
    if [ "${result[$name]}" = failed ]; then
        failed_phases=$((failed_phases + 1))
        echo
        echo "test: ==== $name failed; its log, build-logs/$name.log, ends:"
        tail -n 60 "$logs/$name.log"
    fi
done

# What the fresh machine did (its phases and times).
if [ "${result[fresh-machine]}" = passed ]; then
    echo
    grep '^fresh-machine: \|^    ' "$logs/fresh-machine.log"
fi

# The summary: every phase, then one line for the whole run. The tests counted are those of
# the two suites, one for each fuzz target, and one for each other check that ran.
echo
echo "test: phase           result                                   time"
passed=0
failed=0
skipped=0
for name in "${order[@]}"; do
    what=${result[$name]}
    if [ -n "${tests_passed[$name]:-}" ]; then
        what="$what (${tests_passed[$name]} passed, ${tests_failed[$name]} failed"
        what="$what, ${tests_skipped[$name]} skipped)"
        passed=$((passed + tests_passed[$name]))
        failed=$((failed + tests_failed[$name]))
        skipped=$((skipped + tests_skipped[$name]))
        if [ "${result[$name]}" = failed ] && [ "${tests_failed[$name]}" -eq 0 ]; then
            failed=$((failed + 1))
        fi
    elif [ "$name" = fuzz ] && [ "${result[$name]}" = passed ]; then
        targets=$(grep -c '^fuzz: .*: Done' "$logs/fuzz.log" || true)
        what="passed ($targets targets)"
        passed=$((passed + targets))
    else
        case ${result[$name]} in
            passed) passed=$((passed + 1)) ;;
            failed) failed=$((failed + 1)) ;;
            *) skipped=$((skipped + 1)) ;;
        esac
    fi
    printf 'test: %-15s %-40s %4d s\n' "$name" "$what" "${seconds[$name]}"
done
echo "test: the whole run took $((SECONDS - start)) s ($rest_took s without the fresh machine)"
echo "test: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] && [ "$failed_phases" -eq 0 ]
