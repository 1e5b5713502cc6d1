#!/usr/bin/env bash
# The browser build: `build` installs what is missing and builds build-web/site/ (the page, its
# script and style, edamaru.js, edamaru.wasm, the manifest, the icons, the service worker);
# `configure` installs and configures only; `serve` serves that folder on
# http://127.0.0.1:8098/ under the page's strict content policy.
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
    # giflib for the page's recorder: Debian's source package of the library the native
    # recorder uses, fetched once (apt's deb-src lines come from scripts/setup.sh web).
    local giflib
    giflib=$(find build-web/giflib -maxdepth 2 -name egif_lib.c -printf '%h\n' 2>/dev/null | head -1 || true)
    if [ -z "$giflib" ]; then
        rm -rf build-web/giflib
        mkdir -p build-web/giflib
        (cd build-web/giflib && apt-get source -qq giflib >/dev/null 2>&1) || {
            echo "web: apt-get source giflib failed (deb-src lines: bash scripts/setup.sh web)" >&2
            exit 1
        }
        giflib=$(find build-web/giflib -maxdepth 2 -name egif_lib.c -printf '%h\n' | head -1)
    fi
    # Debian's em++ finds its node modules (acorn) only through NODE_PATH.
    export NODE_PATH=/usr/share/nodejs
    # emcmake names its configure step on standard error: kept in a log, shown on failure.
    mkdir -p build-web
    if ! emcmake cmake -S . -B build-web/wasm -DCMAKE_BUILD_TYPE=Release \
        -DEDAMARU_WERROR="$werror" \
        -DEDAMARU_FONT_ROM="$PWD/build/generated/font_rom.cpp" \
        -DEDAMARU_UNICODE_TABLES="$PWD/build/generated/unicode_tables.cpp" \
        -DEDAMARU_GIFLIB_SOURCE="$PWD/$giflib" \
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
    # The page's icons, drawn by the native program and cropped by tools/icongen.
    cmake --build build --target edamaru_web_icons -j"$(nproc)" >/dev/null
    cp host/web/index.html host/web/page.css host/web/boot.js host/web/page.js \
        host/web/manifest.webmanifest \
        "$site.new/"
    cp build-web/wasm/edamaru.js build-web/wasm/edamaru.wasm "$site.new/"
    cp build/icons/web/icon-192.png build/icons/web/icon-512.png "$site.new/"
    # The service worker's cache is named by the site's contents: a new build, a new cache.
    local version
    version=$(cd "$site.new" && cat -- * | sha256sum | cut -c1-16)
    sed "s/@SITE_VERSION@/$version/" host/web/sw.js >"$site.new/sw.js"
    rm -rf "$site"
    mv "$site.new" "$site"
    echo "web: built $site ($(stat -c %s "$site/edamaru.wasm") bytes of wasm)"
}

serve() {
    # EDAMARU_WEB_SITE serves another copy of the site (the tests' own).
    local site=${EDAMARU_WEB_SITE:-$site}
    if ! [[ "$port" =~ ^[0-9]{1,5}$ ]]; then
        echo "web: EDAMARU_WEB_PORT must be a port number, not '$port'" >&2
        exit 2
    fi
    if [ ! -f "$site/index.html" ]; then
        echo "web: $site is not built; run: bash scripts/web.sh build" >&2
        exit 1
    fi
    echo "web: serving $site on http://127.0.0.1:$port/"
    # Python's static server, with the page's content policy on every answer (the page needs
    # no inline script or style and no eval; WebAssembly's compilation is allowed).
    exec python3 - "$port" "$site" <<'EOF'
import functools
import http.server
import sys

POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json'}

    def end_headers(self):
        self.send_header('Content-Security-Policy', POLICY)
        super().end_headers()


handler = functools.partial(Handler, directory=sys.argv[2])
http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), handler).serve_forever()
EOF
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
