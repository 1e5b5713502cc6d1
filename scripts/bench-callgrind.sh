#!/usr/bin/env bash
# Counts the instructions of one tree drawn through the platform, one of the floor and one of
# the geometry alone, with callgrind (repeatable where wall time is not), and prints the
# platform's ratio to the floor. Usage: scripts/bench-callgrind.sh [ORDER], ORDER 15 by default.
set -euo pipefail
cd "$(dirname "$0")/.."
order=${1:-15}
bash scripts/build.sh >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The instructions executed inside bench::draw_WHAT, which draws one tree and nothing else.
count() {
    valgrind --tool=callgrind --callgrind-out-file="$tmp/$1.out" \
        --toggle-collect="bench::draw_$1(*" \
        build/bench/edamaru_bench --draw="$1" --order="$order" --trees=1 \
        >/dev/null 2>"$tmp/$1.log" \
        || { cat "$tmp/$1.log" >&2; exit 1; }
    awk '/^totals:/ { print $2 }' "$tmp/$1.out"
}

lines=$(( 4 * ((1 << order) - 1) ))
platform=$(count platform)
floor=$(count floor)
geometry=$(count geometry)
echo "order $order: $lines lines; instructions per tree (callgrind)"
for what in platform floor geometry; do
    n=${!what}
    awk -v w="$what" -v n="$n" -v l="$lines" \
        'BEGIN { printf "  %-9s %12d  %6.1f a line\n", w, n, n / l }'
done
awk -v p="$platform" -v f="$floor" -v g="$geometry" -v l="$lines" 'BEGIN {
    printf "  platform / floor = %.3f (platform %.1f a line above the geometry, floor %.1f)\n",
        p / f, (p - g) / l, (f - g) / l }'
