# Shell functions the measuring scripts share; sourced, not run.

# The median of the numbers on standard input, one a line.
median() {
    sort -g | awk '{ v[NR] = $1 }
        END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# start_xvfb DIR SIZE [XVFB_ARGUMENTS...]: starts an X server of screen SIZE (WxHxD), adds
# its pid to the caller's `children` and exports DISPLAY for it; 1 when it did not start.
# Xvfb picks a free display number itself and writes it to the pipe given with -displayfd,
# which goes to DIR/display.
start_xvfb() {
    local dir=$1 size=$2
    shift 2
    exec 4> >(cat >"$dir/display")
    Xvfb -displayfd 4 -screen 0 "$size" -nolisten tcp "$@" >/dev/null 2>&1 &
    children+=("$!")
    exec 4>&-
    for _ in $(seq 500); do
        [ -s "$dir/display" ] && break
        sleep 0.01
    done
    [ -s "$dir/display" ] || return 1
    DISPLAY=":$(head -1 "$dir/display")"
    export DISPLAY
}
