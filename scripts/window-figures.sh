#!/usr/bin/env bash
# The window's figures under Xvfb: start to the first prompt, peak memory and threads, and the
# share of a core used while idle at the prompt and while drawing at 20 and 2000 lines a second.
# Usage: scripts/window-figures.sh [BINARY] [RUNS]; the binary is build/edamaru by default
# (built first), the start is timed RUNS times (10 by default) and the median printed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
bin=${1:-}
runs=${2:-10}
seconds=5 # each CPU figure is measured over this long
if [ -z "$bin" ]; then
    bash scripts/build.sh >/dev/null
    bin=build/edamaru
fi
bin=$(realpath "$bin")
tmp=$(mktemp -d)
children=()
cleanup() {
    for pid in "${children[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

# CPU time of process PID on all its threads, in clock ticks (those that ended included).
cpu_ticks() {
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' /proc/"$1"/stat
}

# The share of a core PID uses over the next `seconds`.
cpu_share() {
    local t0 t1 hz
    hz=$(getconf CLK_TCK)
    t0=$(cpu_ticks "$1")
    sleep "$seconds"
    t1=$(cpu_ticks "$1")
    awk -v a="$t0" -v b="$t1" -v s="$seconds" -v hz="$hz" \
        'BEGIN { printf "%.1f %%", (b - a) * 100 / (hz * s) }'
}

if ! start_xvfb "$tmp" 1280x1024x24 -noreset; then
    echo "window figures: Xvfb did not start" >&2
    exit 1
fi
export SDL_AUDIODRIVER=dummy

# Starts the program in the window with the given settings; its pid in `pid` once the trace,
# written out when it starts waiting for a key, shows that the prompt is up, and the time that
# took in `start_ms`.
start() {
    local trace="$tmp/trace" t0 t1
    rm -f "$trace"
    t0=$EPOCHREALTIME
    env "$@" PC98_DISPLAY=window PC98_SCALE=1 PC98_TRACE="$trace" "$bin" </dev/null \
        >"$tmp/out" 2>"$tmp/err" &
    pid=$!
    children+=("$pid")
    until [ -s "$trace" ]; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "window figures: the program ended: $(cat "$tmp/err")" >&2
            exit 1
        fi
        sleep 0.0005
    done
    t1=$EPOCHREALTIME
    start_ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }')
}

stop() {
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Types keys into the program's window, found by its title.
type_into_window() {
    local w=""
    for _ in $(seq 500); do
        w=$(xdotool search --name '^edamaru' 2>/dev/null | head -1) && [ -n "$w" ] && break
        sleep 0.01
    done
    xdotool windowfocus --sync "$w" 2>/dev/null || true
    xdotool key --window "$w" --delay 20 "$@"
}

status_field() {
    awk -v f="$2:" '$1 == f { print $2 }' /proc/"$1"/status
}

echo "binary: $bin"
for _ in $(seq "$runs"); do
    start
    echo "$start_ms"
    stop
done | median | awk '{ printf "start to the first prompt: %.1f ms (median)\n", $1 }'

start
sleep 1
echo "idle at the prompt: $(cpu_share "$pid") of a core;" \
    "threads $(status_field "$pid" Threads)"
stop

for rate in 20 2000; do
    start PC98_LINE_RATE=$rate
    type_into_window 1 5 Return
    sleep 1
    share=$(cpu_share "$pid")
    echo "drawing at $rate lines/s: $share of a core;" \
        "threads $(status_field "$pid" Threads), peak memory" \
        "$(awk '{ printf "%.1f MB", $1 / 1024 }' <<<"$(status_field "$pid" VmHWM)")"
    stop
done
