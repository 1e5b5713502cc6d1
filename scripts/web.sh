#!/usr/bin/env bash
# The browser build: `build` installs what is missing and builds build-web/site/ (index.html,
# edamaru.js, edamaru.wasm); `configure` installs and configures only; `serve` serves that
# folder on http://127.0.0.1:8098/.
set -euo pipefail
cd "$(dirname "$0")/.."

site=build-web/site
port=${EDAMARU_WEB_PORT:-8098}

# The npm packages of the browser tests: playwright-core, at the version the lock file holds.
setup_npm() {
    if [ ! -d tests/web/node_modules/playwright-core ] ||
        [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
        (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    fi
}

# Installs the Debian packages of the browser build (scripts/setup.sh web) and configures it
# in build-web/wasm/. The font ROM and the character tables are the ones the native build
# generates with tools/fontgen and tools/unicodegen: made in build/ (configured as
# scripts/run.sh does when it is not there yet), where scripts/build.sh makes them too.
configure() {
    bash scripts/setup.sh web
    local werror=OFF
    if [ "${CI:-}" = true ]; then
        werror=ON
    fi
    if [ ! -f build/CMakeCache.txt ]; then
        cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DEDAMARU_WERROR="$werror" >/dev/null
    fi
    cmake --build build --target edamaru_machine edamaru_unicode_tables -j"$(nproc)" >/dev/null
    # Debian's em++ finds its node modules (acorn) only through NODE_PATH.
    export NODE_PATH=/usr/share/nodejs
    # emcmake names its configure step on standard error: kept in a log, shown on failure.
    mkdir -p build-web
    if ! emcmake cmake -S . -B build-web/wasm -DCMAKE_BUILD_TYPE=Release \
        -DEDAMARU_WERROR="$werror" \
        -DEDAMARU_FONT_ROM="$PWD/build/generated/font_rom.cpp" \
        -DEDAMARU_UNICODE_TABLES="$PWD/build/generated/unicode_tables.cpp" \
        >build-web/configure.log 2>&1; then
        cat build-web/configure.log >&2
        exit 1
    fi
}

build() {
    configure
    setup_npm
    export NODE_PATH=/usr/share/nodejs
    cmake --build build-web/wasm -j"$(nproc)"
    rm -rf "$site.new"
    mkdir -p "$site.new"
    cp host/web/index.html host/web/page.css host/web/page.js "$site.new/"
    cp build-web/wasm/edamaru.js build-web/wasm/edamaru.wasm "$site.new/"
    rm -rf "$site"
    mv "$site.new" "$site"
    echo "web: built $site ($(stat -c %s "$site/edamaru.wasm") bytes of wasm)"
}

serve() {
    if ! [[ "$port" =~ ^[0-9]{1,5}$ ]]; then
        echo "web: EDAMARU_WEB_PORT must be a port number, not '$port'" >&2
        exit 2
    fi
    if [ ! -f "$site/index.html" ]; then
        echo "web: $site is not built; run: bash scripts/web.sh build" >&2
        exit 1
    fi
    echo "web: serving $site on http://127.0.0.1:$port/"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
}

case "${1:-}" in
build) build ;;
configure) configure ;;
serve) serve ;;
setup)
    bash scripts/setup.sh web
    setup_npm
    ;;
*)
    echo "usage: bash scripts/web.sh build|configure|serve" >&2
    exit 2
    ;;
esac
