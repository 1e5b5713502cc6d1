#!/usr/bin/env bash
# Whole-process figures of the program as a user runs it, headless, side by side in one run with
# the floor process (bench/floor_main.cpp: the tree's geometry and a plain Bresenham into a byte
# buffer), the hello process (bench/hello_main.cpp: one byte out) and, when asked, with the
# program built from an earlier commit. Every timed variant is started in turn, round after
# round (build/bench/edamaru_process_runner), on one core (taskset) and again on all the
# machine's cores; a ratio is taken round by round between the two variants it compares, and
# given as its median with the middle half of the rounds (25th to 75th percentile).
# The figures: the wall time of an order-15 session against the floor's; the time to the
# first output against the hello process's; peak resident memory; a session with PC98_TRACE
# against the floor writing a file of the trace's size (FLOOR_WRITE); a session recording a GIF
# (PC98_RECORD) against one without, in time and instructions, and the GIF's size against
# gifsicle -O3 of the same file; instructions of the whole process (callgrind); a session with
# PC98_SNAPSHOT against one without; then the CPU used while the prompt waits for a key.
#
# Usage: scripts/bench-process.sh [--runs N] [--before REF|BINARY] [--build-dir DIR] [--core N]
#                                 [--smoke]
#   --runs N       timed rounds (default 40); every variant runs once a round
#   --before X     also measure the program of git commit X (built once into build-before/X),
#                  or the binary X
#   --build-dir D  measure the build in D as it is (default: build/, built first)
#   --core N       the core of the one-core rounds (default: the last this shell may use)
#   --smoke        one round, no callgrind and no idle wait: that everything runs (ctest)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
runs=40
before=
build_dir=
smoke=false
core=
idle_seconds=10
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --before) before=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --smoke) smoke=true; runs=1; shift ;;
    *) echo "usage: $0 [--runs N] [--before REF|BINARY] [--build-dir DIR] [--core N] [--smoke]" >&2
       exit 2 ;;
    esac
done
if [ -z "$build_dir" ]; then
    bash scripts/build.sh >/dev/null
    build_dir=build
fi
after_bin=$build_dir/edamaru
floor_bin=$build_dir/bench/edamaru_floor
hello_bin=$build_dir/bench/edamaru_hello
runner=$build_dir/bench/edamaru_process_runner
if [ -z "$core" ]; then
    # The last processor of this shell's affinity list ("0-14", "0,2,5-7").
    core=$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')
fi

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
[ "$trace_bytes" -gt 0 ] || { echo "the trace of a session is empty: nothing to compare" >&2; exit 1; }
variants=(floor "$floor_bin" --
          hello "$hello_bin" --
          floor+trace "$floor_bin" "FLOOR_WRITE=$tmp/floor.trace:$trace_bytes" --)
[ -n "$shm" ] &&
    variants+=(floor+trace-tmpfs "$floor_bin" "FLOOR_WRITE=$shm/floor.trace:$trace_bytes" --)
for p in "${programs[@]}"; do
    bin=${p}_bin
    bin=${!bin}
    variants+=("$p" "$bin" PC98_DISPLAY=headless --
               "$p+snapshot" "$bin" PC98_DISPLAY=headless "PC98_SNAPSHOT=$tmp/$p.png" --
               "$p+trace" "$bin" PC98_DISPLAY=headless "PC98_TRACE=$tmp/$p.trace" --
               "$p+record" "$bin" PC98_DISPLAY=headless "PC98_RECORD=$tmp/$p.gif" --)
    if [ -n "$shm" ]; then
        variants+=("$p+snapshot-tmpfs" "$bin" PC98_DISPLAY=headless "PC98_SNAPSHOT=$shm/$p.png" --
                   "$p+trace-tmpfs" "$bin" PC98_DISPLAY=headless "PC98_TRACE=$shm/$p.trace" --)
    fi
done
unset 'variants[${#variants[@]}-1]'
# On all cores, the sessions whose threads may run side by side.
wide=(floor "$floor_bin" -- floor+trace "$floor_bin" "FLOOR_WRITE=$tmp/floor.trace:$trace_bytes")
for p in "${programs[@]}"; do
    bin=${p}_bin
    bin=${!bin}
    wide+=(-- "$p" "$bin" PC98_DISPLAY=headless --
           "$p+trace" "$bin" PC98_DISPLAY=headless "PC98_TRACE=$tmp/$p.trace")
done

echo "== an order-15 session, printf '15\\nn' | PC98_DISPLAY=headless edamaru;" \
     "$runs rounds, every variant once a round, on core $core"
taskset -c "$core" "$runner" "$runs" "$tmp/keys" "${variants[@]}" >"$tmp/rounds"
echo "== the same on all cores"
"$runner" "$runs" "$tmp/keys" "${wide[@]}" >"$tmp/rounds-wide"
# The runner's lines: "NAME median_ms first_output_ms median_ratio_to_floor status", then the
# rounds' times, "wall NAME MS..." and "first NAME MS...".
for f in rounds rounds-wide; do
    [ "$f" = rounds-wide ] && echo "  -- all cores"
    awk 'NF == 5 { printf "  %-16s median %7.2f ms  first output %6.2f ms  %5.2f x floor  status %d\n",
         $1, $2, $3, $4, $5 }' "$tmp/$f"
done
field() { awk -v n="$1" -v f="$2" 'NF == 5 && $1 == n { print $f }' "$tmp/rounds"; }
# A variant that measured nothing is no figure: every session must have run to its end.
for v in $(awk 'NF == 5 { print $1 }' "$tmp/rounds"); do
    case $v in
    floor*|before*|after*) want=1 ;;
    hello) want=0 ;;
    esac
    if [ "$(field "$v" 5)" != "$want" ]; then
        echo "$v ended with status $(field "$v" 5), not $want: not measured" >&2
        exit 1
    fi
done
for p in "${programs[@]}"; do
    for f in "$tmp/$p.gif" "$tmp/$p.trace" "$tmp/$p.png"; do
        [ -s "$f" ] || { echo "$f was not written: not measured" >&2; exit 1; }
    done
done

# Round by round, KIND (wall or first) of variant A against B in FILE: the median of the ratios
# (op "/") or of the differences in ms (op "-"), and the middle half of them.
paired() { # FILE KIND A B OP
    awk -v kind="$2" -v a="$3" -v b="$4" -v op="$5" '
        $1 == kind && $2 == a { n = split($0, x, " ") }
        $1 == kind && $2 == b { split($0, y, " ") }
        END { for (i = 3; i <= n; ++i) print (op == "/" ? x[i] / y[i] : x[i] - y[i]) }' "$1" |
        sort -g | awk -v op="$5" '
        function at(p,   i, f) { i = 1 + p * (NR - 1); f = int(i); return r[f] + (i - f) * (r[f + 1] - r[f]) }
        { r[NR] = $1 }
        END {
            if (NR == 0) { print "–"; exit }
            r[NR + 1] = r[NR]
            if (op == "/") printf "%.3f× (%.3f–%.3f)", at(0.5), at(0.25), at(0.75)
            else printf "%+.2f ms (%+.2f to %+.2f)", at(0.5), at(0.25), at(0.75)
        }'
}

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
peak[hello]=$(peak_kb "$hello_bin")
for p in "${programs[@]}"; do
    bin=${p}_bin
    peak[$p]=$(peak_kb "${!bin}" PC98_DISPLAY=headless)
done
for p in floor hello "${programs[@]}"; do
    awk -v n="$p" -v k="${peak[$p]}" \
        'BEGIN { printf "  %-16s %6d kB = %.2f MiB\n", n, k, k / 1024 }'
done

# The recording's size against gifsicle's best of the same file.
declare -A gif_size gif_best
have_gifsicle=false
command -v gifsicle >/dev/null && have_gifsicle=true
echo "== the order-15 recording's size"
for p in "${programs[@]}"; do
    gif_size[$p]=$(stat -c %s "$tmp/$p.gif")
    if $have_gifsicle; then
        gifsicle -O3 "$tmp/$p.gif" -o "$tmp/$p-O3.gif"
        gif_best[$p]=$(stat -c %s "$tmp/$p-O3.gif")
        echo "  $p: ${gif_size[$p]} bytes, gifsicle -O3 ${gif_best[$p]} bytes"
    else
        echo "  $p: ${gif_size[$p]} bytes (no gifsicle to compare with)"
    fi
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
        ins[$p+record]=$(instructions "${!bin}" PC98_DISPLAY=headless \
                         "PC98_RECORD=$tmp/$p.gif")
    done
    for v in floor "${programs[@]}" "${programs[@]/%/+snapshot}" "${programs[@]/%/+trace}" \
             "${programs[@]/%/+record}"; do
        [ -n "${ins[$v]}" ] || { echo "callgrind measured nothing for $v" >&2; exit 1; }
        awk -v n="$v" -v i="${ins[$v]}" -v f="${ins[floor]}" \
            'BEGIN { printf "  %-16s %12d  %.3f x floor\n", n, i, i / f }'
    done
fi

# The table: every figure of each program, against its floor or baseline.
echo
echo "| figure, order 15 headless | ${programs[*]/%/ |} floor / baseline | target |" |
    sed 's/  */ /g'
printf '|---|'
for _ in "${programs[@]}"; do printf -- '---:|'; done
echo '---|---|'
row() { # TITLE BASELINE TARGET FORMAT-FUNCTION
    local line="| $1 |" p
    for p in "${programs[@]}"; do
        line+=" $($4 "$p") |"
    done
    echo "$line $2 | $3 |"
}
ms_of() { awk -v m="$1" 'BEGIN { printf "%.2f ms", m }'; }
fmt_wall_one() { echo "$(ms_of "$(field "$1" 2)") = $(paired "$tmp/rounds" wall "$1" floor /)"; }
fmt_wall_wide() { paired "$tmp/rounds-wide" wall "$1" floor /; }
fmt_first() { echo "$(ms_of "$(field "$1" 3)") = hello $(paired "$tmp/rounds" first "$1" hello -)"; }
fmt_peak() { awk -v k="${peak[$1]}" 'BEGIN { printf "%.2f MiB", k / 1024 }'; }
fmt_trace_floor() { paired "$tmp/rounds" wall "$1+trace" floor+trace /; }
fmt_ins_ratio() { # A B
    [ -n "${ins[$1]:-}" ] || { echo "–"; return; }
    awk -v a="${ins[$1]}" -v b="${ins[$2]}" 'BEGIN { printf "%.2f×", a / b }'
}
fmt_record() {
    echo "$(paired "$tmp/rounds" wall "$1+record" "$1" /), instructions $(fmt_ins_ratio "$1+record" "$1")"
}
fmt_gif() {
    $have_gifsicle || { echo "–"; return; }
    awk -v a="${gif_size[$1]}" -v b="${gif_best[$1]}" \
        'BEGIN { printf "%.3f× (%d / %d bytes)", a / b, a, b }'
}
fmt_ins() {
    [ -n "${ins[$1]:-}" ] || { echo "–"; return; }
    awk -v i="${ins[$1]}" -v f="${ins[floor]}" 'BEGIN { printf "%.1f M = %.3f×", i / 1e6, i / f }'
}
fmt_snapshot() {
    echo "$(paired "$tmp/rounds" wall "$1+snapshot" "$1" /), instructions $(fmt_ins_ratio "$1+snapshot" "$1")"
}
fmt_trace() { paired "$tmp/rounds" wall "$1+trace" "$1" /; }
fmt_tmpfs() { # KIND PROGRAM
    [ -z "$shm" ] && { echo "–"; return; }
    paired "$tmp/rounds" wall "$2+$1-tmpfs" "$2" /
}
fmt_snapshot_tmpfs() { fmt_tmpfs snapshot "$1"; }
fmt_trace_tmpfs() { fmt_tmpfs trace "$1"; }
floor_ms=$(ms_of "$(field floor 2)")
ins_floor=–
[ -n "${ins[floor]:-}" ] && ins_floor=$(awk -v i="${ins[floor]}" 'BEGIN { printf "%.1f M", i / 1e6 }')
row "wall, paired, one core" "the floor, $floor_ms" "≤ 1.03×" fmt_wall_one
row "wall, paired, all cores" "the floor" "" fmt_wall_wide
row "first output" "hello, $(ms_of "$(field hello 3)")" "≤ hello + 0.3 ms" fmt_first
row "peak memory" "the floor, $(fmt_peak floor)" "≤ 2.5 MiB" fmt_peak
row "trace session, one core / FLOOR_WRITE" \
    "FLOOR_WRITE $(ms_of "$(field floor+trace 2)") = $(paired "$tmp/rounds" wall floor+trace floor /) the floor" \
    "≤ 1.08×" fmt_trace_floor
row "GIF recording / plain session, one core" "–" "≤ 3×" fmt_record
row "GIF size / gifsicle -O3" "gifsicle -O3" "≤ 1.02×" fmt_gif
row "instructions, whole process (callgrind)" "the floor, $ins_floor" "≤ 1.05×" fmt_ins
row "session with PC98_SNAPSHOT / without" "–" "≤ 1.3×" fmt_snapshot
row "session with PC98_TRACE / without" "–" "" fmt_trace
row "the same, the snapshot on a tmpfs" "–" "" fmt_snapshot_tmpfs
row "the same, the trace on a tmpfs" "–" "" fmt_trace_tmpfs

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
