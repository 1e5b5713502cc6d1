#!/usr/bin/env bash
# Whole-process figures of the program as a user runs it, headless, side by side in one run with
# the floor process (bench/floor_main.cpp: the tree's geometry and a plain Bresenham into a byte
# buffer) and, when asked, with the program built from an earlier commit: instructions of the
# whole process (callgrind), the median wall time of an order-15 session taken in turn with the
# others, the time to the first prompt, peak resident memory, a session with PC98_SNAPSHOT and
# one with PC98_TRACE against one without (and, as the floor of the latter, the floor process
# writing a file of the trace's size); then the CPU used while the prompt waits for a key.
#
# Usage: scripts/bench-process.sh [--runs N] [--before REF|BINARY] [--build-dir DIR] [--smoke]
#   --runs N       timed rounds (default 40); every variant runs once a round
#   --before X     also measure the program of git commit X (built once into build-before/X),
#                  or the binary X
#   --build-dir D  measure the build in D as it is (default: build/, built first)
#   --smoke        one round, no callgrind and no idle wait: that everything runs (ctest)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
runs=40
before=
build_dir=
smoke=false
idle_seconds=10
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --smoke) smoke=true; runs=1; shift ;;
    *) echo "usage: $0 [--runs N] [--before REF|BINARY] [--build-dir DIR] [--smoke]" >&2
       exit 2 ;;
    esac
done
if [ -z "$build_dir" ]; then
    bash scripts/build.sh >/dev/null
    build_dir=build
fi
after_bin=$build_dir/edamaru
floor_bin=$build_dir/bench/edamaru_floor
runner=$build_dir/bench/edamaru_process_runner

# The earlier program: a binary as given, or a commit built once from its own tree.
before_bin=
if [ -n "$before" ]; then
    if [ -x "$before" ] && [ -f "$before" ]; then
        before_bin=$before
    else
        rev=$(git rev-parse --short=12 --verify "$before^{commit}")
        dir=build-before/$rev
        if [ ! -x "$dir/build/edamaru" ]; then
            rm -rf "$dir"
            mkdir -p "$dir/src"
            git archive "$rev" | tar -x -C "$dir/src"
            cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
            cmake --build "$dir/build" -j"$(nproc)" --target edamaru >/dev/null
        fi
        before_bin=$dir/build/edamaru
    fi
fi

tmp=$(mktemp -d)
children=()
cleanup() {
    for pid in "${children[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$tmp"
    [ -n "$shm" ] && rm -rf "$shm"
}
trap cleanup EXIT
printf '15\nn' >"$tmp/keys"
# The snapshot and the trace are also written to a tmpfs, where a file system's own cost of
# replacing a file (ext4 writes a file renamed over another out at once) is not measured.
shm=
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    shm=$(mktemp -d /dev/shm/edamaru-bench.XXXXXX)
fi

# The programs measured: NAME BINARY [VAR=VALUE...], for the runner and for callgrind.
programs=(after)
[ -n "$before_bin" ] && programs=(before after)
# The floor of a traced session: the floor process writing a file of the trace's size (made
# anew, in 64 KiB blocks) to the same place.
PC98_DISPLAY=headless PC98_TRACE="$tmp/size.trace" "$after_bin" <"$tmp/keys" >/dev/null 2>&1 ||
    true
trace_bytes=$(stat -c %s "$tmp/size.trace")
variants=(floor "$floor_bin" --
          floor+trace "$floor_bin" "FLOOR_WRITE=$tmp/floor.trace:$trace_bytes" --)
[ -n "$shm" ] &&
    variants+=(floor+trace-tmpfs "$floor_bin" "FLOOR_WRITE=$shm/floor.trace:$trace_bytes" --)
for p in "${programs[@]}"; do
    bin=${p}_bin
    bin=${!bin}
    variants+=("$p" "$bin" PC98_DISPLAY=headless --
               "$p+snapshot" "$bin" PC98_DISPLAY=headless "PC98_SNAPSHOT=$tmp/$p.png" --
               "$p+trace" "$bin" PC98_DISPLAY=headless "PC98_TRACE=$tmp/$p.trace" --)
    if [ -n "$shm" ]; then
        variants+=("$p+snapshot-tmpfs" "$bin" PC98_DISPLAY=headless "PC98_SNAPSHOT=$shm/$p.png" --
                   "$p+trace-tmpfs" "$bin" PC98_DISPLAY=headless "PC98_TRACE=$shm/$p.trace" --)
    fi
done
unset 'variants[${#variants[@]}-1]'

echo "== an order-15 session, printf '15\\nn' | PC98_DISPLAY=headless edamaru;" \
     "$runs rounds, every variant once a round"
"$runner" "$runs" "$tmp/keys" "${variants[@]}" >"$tmp/rounds"
# The runner's lines: "NAME median_ms first_output_ms median_ratio_to_floor status".
awk '{ printf "  %-16s median %7.2f ms  first output %6.2f ms  %5.2f x floor  status %d\n",
       $1, $2, $3, $4, $5 }' "$tmp/rounds"
field() { awk -v n="$1" -v f="$2" '$1 == n { print $f }' "$tmp/rounds"; }

# Peak resident memory, median of 5 sessions.
peak_kb() {
    for _ in 1 2 3 4 5; do
        env "${@:2}" /usr/bin/time -f %M -o "$tmp/time" "$1" <"$tmp/keys" >/dev/null 2>&1 || true
        tail -1 "$tmp/time"
    done | median
}
echo "== peak resident memory (/usr/bin/time, median of 5)"
declare -A peak
peak[floor]=$(peak_kb "$floor_bin")
for p in "${programs[@]}"; do
    bin=${p}_bin
    peak[$p]=$(peak_kb "${!bin}" PC98_DISPLAY=headless)
done
for p in floor "${programs[@]}"; do
    awk -v n="$p" -v k="${peak[$p]}" \
        'BEGIN { printf "  %-16s %6d kB = %.2f MB\n", n, k, k / 1024 }'
done

# Instructions of the whole process, from the dynamic loader's first to exit.
instructions() {
    env "${@:2}" valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.out" "$1" \
        <"$tmp/keys" >/dev/null 2>"$tmp/cg.log" || true
    awk '/^totals:/ { print $2 }' "$tmp/cg.out"
}
declare -A ins
if ! $smoke; then
    echo "== instructions of the whole process (callgrind)"
    ins[floor]=$(instructions "$floor_bin")
    for p in "${programs[@]}"; do
        bin=${p}_bin
        ins[$p]=$(instructions "${!bin}" PC98_DISPLAY=headless)
        ins[$p+snapshot]=$(instructions "${!bin}" PC98_DISPLAY=headless \
                           "PC98_SNAPSHOT=$tmp/$p.png")
        ins[$p+trace]=$(instructions "${!bin}" PC98_DISPLAY=headless \
                        "PC98_TRACE=$tmp/$p.trace")
    done
    for v in floor "${programs[@]/%/}" "${programs[@]/%/+snapshot}" "${programs[@]/%/+trace}"; do
        awk -v n="$v" -v i="${ins[$v]}" -v f="${ins[floor]}" \
            'BEGIN { printf "  %-16s %12d  %.3f x floor\n", n, i, i / f }'
    done
fi

# The table: every figure of each program, and its ratio to the floor or to the plain session.
echo
echo "| figure, order 15 headless | ${programs[*]/%/ |} floor | target |" | sed 's/  */ /g'
printf '|---|'
for _ in "${programs[@]}"; do printf -- '---:|'; done
echo '---:|---|'
row() { # TITLE TARGET FORMAT-FUNCTION
    local line="| $1 |" p
    for p in "${programs[@]}"; do
        line+=" $($3 "$p") |"
    done
    line+=" $($3 floor) | $2 |"
    echo "$line"
}
fmt_ins() {
    [ -n "${ins[$1]:-}" ] || { echo "–"; return; }
    awk -v i="${ins[$1]}" -v f="${ins[floor]}" -v n="$1" 'BEGIN {
        if (n == "floor") printf "%.1f M", i / 1e6
        else printf "%.1f M = %.3f×", i / 1e6, i / f }'
}
fmt_wall() {
    awk -v m="$(field "$1" 2)" -v r="$(field "$1" 4)" -v n="$1" 'BEGIN {
        if (n == "floor") printf "%.2f ms", m; else printf "%.2f ms = %.2f×", m, r }'
}
fmt_first() {
    [ "$1" = floor ] && { awk -v m="$(field floor 3)" 'BEGIN { printf "%.2f ms", m }'; return; }
    awk -v m="$(field "$1" 3)" 'BEGIN { printf "%.2f ms", m }'
}
fmt_peak() { awk -v k="${peak[$1]}" 'BEGIN { printf "%.2f MB", k / 1024 }'; }
# A session with the setting against one without, paired by round: the ratio of the two
# ratios to the floor taken in the same rounds, and the instructions.
fmt_with() {
    if [ "$2" = floor ]; then
        # The floor process writing a file of the trace's size, against it writing none.
        [ "$1" = trace ] || { echo "–"; return; }
        awk -v a="$(field floor+trace 4)" 'BEGIN { printf "%.2f× (the file alone)", a }'
        return
    fi
    local t
    t=$(awk -v a="$(field "$2+$1" 4)" -v b="$(field "$2" 4)" 'BEGIN { printf "%.2f×", a / b }')
    if [ -n "${ins[$2]:-}" ]; then
        t+=$(awk -v a="${ins[$2+$1]}" -v b="${ins[$2]}" \
             'BEGIN { printf " (instructions %.2f×)", a / b }')
    fi
    echo "$t"
}
fmt_snapshot() { fmt_with snapshot "$1"; }
fmt_trace() { fmt_with trace "$1"; }
fmt_tmpfs() { # the same with the file on a tmpfs, wall time only
    [ -z "$shm" ] && { echo "–"; return; }
    if [ "$2" = floor ]; then
        [ "$1" = trace ] || { echo "–"; return; }
        awk -v a="$(field floor+trace-tmpfs 4)" 'BEGIN { printf "%.2f× (the file alone)", a }'
        return
    fi
    awk -v a="$(field "$2+$1-tmpfs" 4)" -v b="$(field "$2" 4)" 'BEGIN { printf "%.2f×", a / b }'
}
fmt_snapshot_tmpfs() { fmt_tmpfs snapshot "$1"; }
fmt_trace_tmpfs() { fmt_tmpfs trace "$1"; }
row "instructions, whole process (callgrind)" "≤ 1.05× floor" fmt_ins
row "wall time, median, paired" "≤ 1.20× floor" fmt_wall
row "first prompt (first output)" "≤ 2.5 ms" fmt_first
row "peak memory" "≤ 5 MB" fmt_peak
row "session with PC98_SNAPSHOT / without" "≤ 1.3×" fmt_snapshot
row "session with PC98_TRACE / without" "≤ 1.2×" fmt_trace
row "the same, the snapshot on a tmpfs" "" fmt_snapshot_tmpfs
row "the same, the trace on a tmpfs" "" fmt_trace_tmpfs

if $smoke; then
    exit 0
fi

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
    env "$@" PC98_TRACE="$trace" "$after_bin" <"$fifo" >"$out" 2>&1 &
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

echo
echo "== waiting at the order prompt for $idle_seconds s, headless"
idle_cpu headless PC98_DISPLAY=headless

echo "== waiting at the order prompt for $idle_seconds s, in the window under Xvfb"
if start_xvfb "$tmp" 1024x768x24; then
    idle_cpu window PC98_DISPLAY=window
else
    echo "  not measured: Xvfb did not start"
fi
