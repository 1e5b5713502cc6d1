#!/usr/bin/env bash
# Takes docs/terminal.png: a real xterm (with sixel graphics, under Xvfb) in which the program
# runs headless, an order-12 tree drawn in the terminal at the question.
# Usage: scripts/terminal-screenshot.sh [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
out=${1:-docs/terminal.png}
bash scripts/build.sh >/dev/null
tmp=$(mktemp -d)
children=()
cleanup() {
    local i
    for ((i = ${#children[@]} - 1; i >= 0; i--)); do # the terminal before its X server
        kill "${children[i]}" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

if ! start_xvfb "$tmp" 1024x768x24; then
    echo "terminal screenshot: Xvfb did not start" >&2
    exit 1
fi

# A VT340 has sixel graphics; 110 x 36 cells of the 6 x 13 font hold the 640 x 400 picture and
# the two lines under it.
PS1='$ ' xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -bg black -fg gray90 \
    -geometry 110x36 -title edamaru -e bash --norc --noprofile -i 2>/dev/null &
children+=("$!")
window=
for _ in $(seq 500); do
    window=$(xdotool search --onlyvisible --name '^edamaru$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.01
done
[ -n "$window" ] || { echo "terminal-screenshot: no xterm window" >&2; exit 1; }
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool type --delay 20 'PC98_DISPLAY=headless build/edamaru'
xdotool key Return
sleep 1
xdotool type --delay 150 '12'
xdotool key Return
sleep 2 # the tree is drawn in milliseconds; the question's picture follows at once
xwd -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out"
xdotool type 'n'
sleep 0.3
echo "terminal-screenshot: wrote $out"
