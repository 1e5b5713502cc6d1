#!/usr/bin/env bash
# The window's figures under Xvfb: start to the first prompt, peak memory and threads, and the
# share of a core used while idle at the prompt and while drawing at the default pace (4,000
# lines a second), at 20 and at 2000, the X server's share beside each drawing figure (the CPU
# figures without a trace, which the start's timing uses); with
# --before, the same for the program of an earlier commit, each figure taken for both in turn.
# Usage: scripts/window-figures.sh [--before REF|BINARY] [--runs N] [BINARY [RUNS]]
#   BINARY         the program measured (build/edamaru by default, built first)
#   --runs N, RUNS the start is timed N times (10 by default) and the median printed
#   --before X     also measure the program of git commit X (built once, with its window
#                  module, into build-before/X), or the binary X (its modules beside it)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
bin=
runs=10
before=
positional=()
while [ $# -gt 0 ]; do
    case $1 in
    --before) before=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -*) echo "usage: $0 [--before REF|BINARY] [--runs N] [BINARY [RUNS]]" >&2; exit 2 ;;
    *) positional+=("$1"); shift ;;
    esac
done
[ ${#positional[@]} -ge 1 ] && bin=${positional[0]}
[ ${#positional[@]} -ge 2 ] && runs=${positional[1]}
seconds=5 # each CPU figure is measured over this long
if [ -z "$bin" ]; then
    bash scripts/build.sh >/dev/null
    bin=build/edamaru
fi
bin=$(realpath "$bin")

# The earlier program: a binary as given, or a commit built once from its own tree.
before_bin=
if [ -n "$before" ]; then
    if [ -x "$before" ] && [ -f "$before" ]; then
        before_bin=$(realpath "$before")
    else
        rev=$(git rev-parse --short=12 --verify "$before^{commit}")
        dir=build-before/$rev
        if [ ! -x "$dir/build/edamaru" ] || [ ! -f "$dir/build/edamaru-window.so" ]; then
            rm -rf "$dir"
            mkdir -p "$dir/src"
            git archive "$rev" | tar -x -C "$dir/src"
            cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
            cmake --build "$dir/build" -j6 --target edamaru edamaru_window >/dev/null
        fi
        before_bin=$(realpath "$dir/build/edamaru")
    fi
fi
programs=(after)
[ -n "$before_bin" ] && programs=(before after)
after_bin=$bin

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

# Starts program $1 ("before" or "after") in the window with the given settings; its pid in
# `pid` once the trace, written out when it starts waiting for a key, shows that the prompt is
# up, and the time that took in `start_ms`.
start() {
    local trace="$tmp/trace" t0 t1 program=${1}_bin
    shift
    rm -f "$trace"
    t0=$EPOCHREALTIME
    env "$@" PC98_DISPLAY=window PC98_SCALE=1 PC98_TRACE="$trace" "${!program}" </dev/null \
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

# The same without a trace, whose writing would be measured with the program: the prompt is
# taken to be up half a second after the window shows.
start_untraced() {
    local program=${1}_bin
    shift
    env "$@" PC98_DISPLAY=window PC98_SCALE=1 "${!program}" </dev/null >"$tmp/out" 2>"$tmp/err" &
    pid=$!
    children+=("$pid")
    for _ in $(seq 500); do
        xdotool search --name '^edamaru' >/dev/null 2>&1 && break
        kill -0 "$pid" 2>/dev/null || { echo "window figures: the program ended" >&2; exit 1; }
        sleep 0.01
    done
    sleep 0.5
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

# The shares of a core PID and the X server use over the next `seconds`: "P % X %".
cpu_shares() {
    local p0 p1 x0 x1 hz
    hz=$(getconf CLK_TCK)
    p0=$(cpu_ticks "$1")
    x0=$(cpu_ticks "$xserver")
    sleep "$seconds"
    p1=$(cpu_ticks "$1")
    x1=$(cpu_ticks "$xserver")
    awk -v a="$p0" -v b="$p1" -v c="$x0" -v d="$x1" -v s="$seconds" -v hz="$hz" \
        'BEGIN { printf "%.1f %% of a core (X server %.1f %%)", (b - a) * 100 / (hz * s),
                 (d - c) * 100 / (hz * s) }'
}
xserver=${children[0]}

for p in "${programs[@]}"; do
    bin=${p}_bin
    echo "$p: ${!bin}"
done
for p in "${programs[@]}"; do
    for _ in $(seq "$runs"); do
        start "$p"
        echo "$start_ms"
        stop
    done | median | awk -v p="$p" '{ printf "%s: start to the first prompt: %.1f ms (median)\n", p, $1 }'
done

for p in "${programs[@]}"; do
    start_untraced "$p"
    sleep 1
    echo "$p: idle at the prompt: $(cpu_share "$pid") of a core;" \
        "threads $(status_field "$pid" Threads)"
    stop
done

# An order-15 tree lasts 33 s at the default pace: the share is taken while it draws.
for rate in default 20 2000; do
    for p in "${programs[@]}"; do
        if [ "$rate" = default ]; then
            start_untraced "$p"
        else
            start_untraced "$p" PC98_LINE_RATE=$rate
        fi
        type_into_window 1 5 Return
        sleep 1
        share=$(cpu_shares "$pid")
        echo "$p: drawing at $([ "$rate" = default ] && echo "the default pace" ||
            echo "$rate lines/s"): $share;" \
            "threads $(status_field "$pid" Threads), peak memory" \
            "$(awk '{ printf "%.1f MB", $1 / 1024 }' <<<"$(status_field "$pid" VmHWM)")"
        stop
    done
done
