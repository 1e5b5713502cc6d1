#!/usr/bin/env bash
# Installs the Debian packages that are missing: `setup.sh run` what building and running the
# program need; `setup.sh test` (the default) those and the test tools as well; `setup.sh web`
# what building and running need and the browser build and its tests (scripts/web.sh).
# EDAMARU_SET_UP=1: the test command has installed every set already; nothing to look at.
set -euo pipefail

set_name=${1:-test}
if [ "${EDAMARU_SET_UP:-}" = 1 ]; then
    exit 0
fi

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
# the same archives as the deb ones, wherever apt's configuration keeps those (a one-line
# sources.list, as a new Debian 12 has, or deb822 files in sources.list.d). Added once, in
# files of their own.
eval "$(apt-config shell sourcelist Dir::Etc::sourcelist/f sourceparts Dir::Etc::sourceparts/d)"
deb_src=${sourceparts%/}/edamaru-deb-src
if [ "$set_name" = web ] && ! apt-cache showsrc giflib >/dev/null 2>&1 &&
    [ ! -f "$deb_src.list" ] && [ ! -f "$deb_src.sources" ]; then
    echo "setup: adding deb-src lines for apt-get source ($deb_src.*)" >&2
    one_line=$(cat "$sourcelist" "${sourceparts%/}"/*.list 2>/dev/null |
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' || true)
    deb822=$(for f in "${sourceparts%/}"/*.sources; do
        [ -f "$f" ] && sed 's/^Types: deb$/Types: deb-src/' "$f" && echo
    done || true)
    if [ -n "$one_line" ]; then
        echo "$one_line" | "${sudo_cmd[@]}" tee "$deb_src.list" >/dev/null
    fi
    if [ -n "$deb822" ]; then
        echo "$deb822" | "${sudo_cmd[@]}" tee "$deb_src.sources" >/dev/null
    fi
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
