#!/usr/bin/env bash
# The browser build's benchmark: builds both builds, then times an order-15 tree in headless
# Chromium against the native headless program. Usage: bash scripts/bench-web.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
bash scripts/web.sh build >/dev/null
node tests/web/bench.mjs "${1:-10}"
