#!/usr/bin/env bash
# Whole-process figures of the program as a user runs it: start to exit of an order-15
# session, time to the first prompt, peak resident memory, and the CPU used while the prompt
# waits for a key for ten seconds (headless, and in the window under Xvfb).
# Usage: scripts/bench-process.sh [RUNS], 20 runs of each timed command by default.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
idle_seconds=10
bash scripts/build.sh >/dev/null
tmp=$(mktemp -d)
children=()
cleanup() {
    for pid in "${children[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

median() {
    sort -g | awk '{ v[NR] = $1 }
        END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "== start to exit: printf '15\\nn' | PC98_DISPLAY=headless build/edamaru ($runs runs)"
for _ in $(seq "$runs"); do
    t0=$EPOCHREALTIME
    printf '15\nn' | PC98_DISPLAY=headless build/edamaru >/dev/null || true
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
done | median | awk '{ printf "  median %.2f ms (through the shell pipeline)\n", $1 }'

echo "== first prompt and the order-15 session, measured from the spawn (edamaru_bench)"
build/bench/edamaru_bench --benchmark_filter=Process --benchmark_repetitions="$runs" \
    --benchmark_min_time=0.2 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^Benchmark|_median'

echo "== peak resident memory of a headless order-15 session (/usr/bin/time -v)"
printf '15\nn' | PC98_DISPLAY=headless /usr/bin/time -v build/edamaru >/dev/null \
    2>"$tmp/time" || true
awk -F': ' '/Maximum resident set size/ { printf "  %d kB = %.2f MB\n", $2, $2 / 1024 }' \
    "$tmp/time"

# CPU time of process PID on all its threads, in nanoseconds, from the scheduler.
cpu_ns() {
    local sum=0 t
    for t in /proc/"$1"/task/*/schedstat; do
        sum=$(( sum + $(cut -d' ' -f1 "$t") ))
    done
    echo "$sum"
}

# Starts the program with the given environment, keys from a pipe that stays open and
# silent, lets it reach the order prompt, and prints the share of one core it uses while it
# waits there for `idle_seconds`.
idle_cpu() {
    local fifo="$tmp/keys.$1" out="$tmp/out.$1" trace="$tmp/trace.$1" pid t0 t1 i
    shift
    mkfifo "$fifo"
    env "$@" PC98_TRACE="$trace" build/edamaru <"$fifo" >"$out" 2>&1 &
    pid=$!
    children+=("$pid")
    exec 3>"$fifo"
    # The trace is written out when the program starts waiting: the prompt is up.
    for i in $(seq 500); do
        grep -qs '^cprintf' "$trace" && break
        sleep 0.01
    done
    sleep 0.5
    t0=$(cpu_ns "$pid")
    sleep "$idle_seconds"
    t1=$(cpu_ns "$pid")
    exec 3>&-
    # Headless the end of input ends it; a window does not read standard input.
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
    awk -v a="$t0" -v b="$t1" -v s="$idle_seconds" \
        'BEGIN { printf "  %.1f ms of CPU in %d s = %.3f %% of one core\n",
                 (b - a) / 1e6, s, (b - a) / (s * 1e7) }'
}

echo "== waiting at the order prompt for $idle_seconds s, headless"
idle_cpu headless PC98_DISPLAY=headless

echo "== waiting at the order prompt for $idle_seconds s, in the window under Xvfb"
# Xvfb picks a free display number itself and writes it to the pipe given with -displayfd.
exec 4> >(cat >"$tmp/display")
Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
children+=("$!")
exec 4>&-
for i in $(seq 500); do
    [ -s "$tmp/display" ] && break
    sleep 0.01
done
if [ -s "$tmp/display" ]; then
    idle_cpu window PC98_DISPLAY=window DISPLAY=":$(head -1 "$tmp/display")"
else
    echo "  not measured: Xvfb did not start"
fi
