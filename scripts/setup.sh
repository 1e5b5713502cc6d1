#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the window need, when they are missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libsdl2-dev libfreetype-dev libpng-dev zlib1g-dev
    xfonts-base xfonts-intl-japanese
    libgtest-dev libbenchmark-dev
    xvfb xdotool x11-apps netpbm
    valgrind time
    openbox libx11-dev
    libgif-dev
    clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
