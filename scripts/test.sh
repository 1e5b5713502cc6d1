#!/usr/bin/env bash
# Installs what is missing, checks the layering and the formatting, builds, and runs every
# test: the fuzz targets for a bounded number of inputs, the whole suite under AddressSanitizer
# and UndefinedBehaviorSanitizer, then the whole suite in the ordinary build (its summary is
# the last line), the browser build's page in headless Chromium among it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/check-layers.sh
bash scripts/setup.sh test
bash scripts/check-format.sh
bash scripts/build.sh
bash scripts/web.sh build
bash scripts/fuzz.sh
bash scripts/sanitize.sh
ctest --test-dir build --output-on-failure --no-tests=error -j"$(nproc)" </dev/null
