#!/usr/bin/env bash
# Takes docs/terminal.png (a real xterm, a VT340 with sixel graphics, under Xvfb, at xterm's
# default 80 x 24 cells, in which the program runs headless: an order-12 tree at the question)
# or, with --tmux, docs/terminal-tmux.png (the same in Debian's tmux inside that xterm, its
# passthrough on).
# Usage: scripts/terminal-screenshot.sh [--tmux] [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
tmux_too=
if [ "${1:-}" = --tmux ]; then
    tmux_too=1
    shift
fi
name=terminal
[ -z "$tmux_too" ] || name=terminal-tmux
out=${1:-docs/$name.png}
bash scripts/build.sh >/dev/null
tmp=$(mktemp -d)
children=()
socket=edamaru-shot-$$
cleanup() {
    local i
    [ -z "$tmux_too" ] || tmux -L "$socket" kill-server 2>/dev/null || true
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

shell=(bash --norc --noprofile -i)
if [ -n "$tmux_too" ]; then
    # A tmux of its own (its own socket, no configuration file), its passthrough on.
    shell=(tmux -L "$socket" -f /dev/null new-session
        "tmux set -g allow-passthrough on; PS1='\$ ' bash --norc --noprofile -i")
fi
PS1='$ ' xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -bg black -fg gray90 \
    -title edamaru -e "${shell[@]}" 2>/dev/null &
children+=("$!")
window=
for _ in $(seq 500); do
    window=$(xdotool search --onlyvisible --name '^edamaru$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.01
done
[ -n "$window" ] || { echo "terminal-screenshot: no xterm window" >&2; exit 1; }
xdotool windowfocus --sync "$window"
sleep 1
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
