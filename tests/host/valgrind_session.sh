#!/usr/bin/env bash
# A whole headless session (order 15, then 'n') under valgrind memcheck: no invalid access, no
# definitely lost memory, and the program's own exit status 1.
# Usage: valgrind_session.sh PROGRAM SUPPRESSIONS
set -euo pipefail
program=$1
suppressions=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
status=0
printf '15\nn' | PC98_DISPLAY=headless PC98_TRACE="$dir/trace" PC98_SNAPSHOT="$dir/shot.png" \
    valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
    --show-leak-kinds=definite --suppressions="$suppressions" "$program" >/dev/null || status=$?
if [ "$status" -ne 1 ]; then
    echo "valgrind session: exit status $status, expected 1 (99: memcheck found errors)" >&2
    exit 1
fi
if ! tail -n 5 "$dir/trace" | grep -qx 'exit 1'; then
    echo "valgrind session: the trace does not end with the exit processing" >&2
    exit 1
fi
