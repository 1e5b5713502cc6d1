#!/usr/bin/env bash
# Installs the Debian packages that are missing: `setup.sh run` what building and running the
# program need; `setup.sh test` (the default) those and the test tools as well; `setup.sh web`
# what building and running need and the browser build and its tests (scripts/web.sh).
set -euo pipefail

set_name=${1:-test}

# Building and running.
run_packages=(
    cmake g++ make pkg-config
    libsdl2-dev libfreetype-dev libpng-dev zlib1g-dev libdeflate-dev
    xfonts-base xfonts-intl-japanese
    libsixel-dev libchafa-dev libgif-dev
)

# The tests, benchmarks, fuzzing and packaging.
test_packages=(
    libgtest-dev libbenchmark-dev
    xvfb xdotool x11-apps netpbm
    valgrind time
    openbox libx11-dev
    clang-14 libclang-rt-14-dev
    desktop-file-utils dpkg-dev groff-base lintian
    mmdebstrap
    clang-format-14
    xterm
)

# The browser build and its tests in headless Chromium. A Node.js that brings its own npm
# needs no npm package.
web_packages=(emscripten binaryen chromium nodejs python3 dpkg-dev)
if ! command -v npm >/dev/null; then
    web_packages+=(npm)
fi

case "$set_name" in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    web) packages=("${run_packages[@]}" "${web_packages[@]}") ;;
    *)
        echo "usage: setup.sh [run|test|web]" >&2
        exit 2
        ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# The browser build compiles giflib from Debian's source package (`apt-get source giflib`),
# so that the page's recorder has the native one's encoder: apt's sources need deb-src lines,
# the same archives as the deb ones. Added once, in a file of their own.
deb_src=/etc/apt/sources.list.d/edamaru-deb-src.sources
if [ "$set_name" = web ] && ! apt-cache showsrc giflib >/dev/null 2>&1 && [ ! -f "$deb_src" ]; then
    echo "setup: adding deb-src lines for apt-get source ($deb_src)" >&2
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        "${sudo_cmd[@]}" tee "$deb_src" >/dev/null
    "${sudo_cmd[@]}" apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]} (apt-get)" >&2
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
