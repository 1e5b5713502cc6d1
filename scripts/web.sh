#!/usr/bin/env bash
# The browser build: `build` installs what is missing and builds build-web/site/ (the page, its
# script and style, edamaru.js, edamaru.wasm, the manifest, the icons, the service worker);
# `serve` serves that folder on http://127.0.0.1:8098/ under the page's strict content policy.
set -euo pipefail
cd "$(dirname "$0")/.."

site=build-web/site
port=${EDAMARU_WEB_PORT:-8098}

# The Debian packages (scripts/setup.sh) and the npm packages of the web build and its tests.
setup() {
    bash scripts/setup.sh web
    # playwright-core for the browser tests, at the version the lock file holds.
    if [ ! -d tests/web/node_modules/playwright-core ] ||
        [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
        (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    fi
}

build() {
    setup
    # The font ROM and the character tables come from the native tools/fontgen and
    # tools/unicodegen, built (and run) by the native build.
    local werror=OFF
    if [ "${CI:-}" = true ]; then
        werror=ON
    fi
    cmake -S . -B build-web/native -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DEDAMARU_WINDOW=OFF -DEDAMARU_WERROR="$werror" >/dev/null
    cmake --build build-web/native --target edamaru_machine edamaru_unicode_tables \
        edamaru_web_icons -j"$(nproc)" >/dev/null
    # Debian's em++ finds its node modules (acorn) only through NODE_PATH.
    export NODE_PATH=/usr/share/nodejs
    # emcmake names its configure step on standard error: kept in a log, shown on failure.
    mkdir -p build-web
    if ! emcmake cmake -S . -B build-web/wasm -DCMAKE_BUILD_TYPE=Release \
        -DEDAMARU_WERROR="$werror" \
        -DEDAMARU_FONT_ROM="$PWD/build-web/native/generated/font_rom.cpp" \
        -DEDAMARU_UNICODE_TABLES="$PWD/build-web/native/generated/unicode_tables.cpp" \
        >build-web/configure.log 2>&1; then
        cat build-web/configure.log >&2
        exit 1
    fi
    cmake --build build-web/wasm -j"$(nproc)"
    rm -rf "$site.new"
    mkdir -p "$site.new"
    cp host/web/index.html host/web/page.css host/web/page.js host/web/manifest.webmanifest \
        "$site.new/"
    cp build-web/wasm/edamaru.js build-web/wasm/edamaru.wasm "$site.new/"
    cp build-web/native/icons/web/icon-192.png build-web/native/icons/web/icon-512.png "$site.new/"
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
serve) serve ;;
setup) setup ;;
*)
    echo "usage: bash scripts/web.sh build|serve" >&2
    exit 2
    ;;
esac
