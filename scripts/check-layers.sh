#!/usr/bin/env bash
# Holds the layering line: the program sees only the platform and the standard library, the
# machine sees only itself and the standard library, and only host/ knows SDL, libpng,
# terminals and signals.
set -euo pipefail
cd "$(dirname "$0")/.."
fail=0
check() { # DIR ALLOWED-PROJECT-PREFIX
    local bad
    bad=$(grep -Hn '^#include "' "$1"/*.cpp "$1"/*.h 2>/dev/null | grep -v "#include \"$2" || true)
    if [ -n "$bad" ]; then
        echo "check-layers: $1/ may include only $2 headers of the project:"
        echo "$bad"
        fail=1
    fi
}
check src platform/
check machine machine/
bad=$(grep -HnE '#include <(SDL|png|termios|signal|csignal|fstream|iostream|unistd|poll)' \
    src/* machine/* platform/* 2>/dev/null || true)
if [ -n "$bad" ]; then
    echo "check-layers: SDL, libpng, terminals, signals and file I/O belong to host/:"
    echo "$bad"
    fail=1
fi
exit "$fail"
