#!/usr/bin/env bash
# Installs the build and runs what was installed, as a user or a package manager would.
#   install_test.sh prefix BUILD SOURCE   cmake --install into a temporary prefix
#   install_test.sh deb BUILD SOURCE      cpack -G DEB, its contents, and dpkg -i (root only)
# Exit status 77: skipped (said why on standard output).
set -euo pipefail
mode=$1
build=$2
source=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { # WHAT COMMAND...: runs the command, reports a failure and goes on
    local what=$1
    shift
    if ! "$@"; then
        echo "FAILED: $what"
        fail=1
    fi
}

# The files an installation holds, relative to its prefix.
expected_files="bin/edamaru
share/applications/edamaru.desktop
share/icons/hicolor/256x256/apps/edamaru.png
share/icons/hicolor/48x48/apps/edamaru.png
share/man/man1/edamaru.1"
# The modules the build made: the recorder's giflib, the terminal pictures' encoders, and the
# window.
for module in edamaru-gif.so edamaru-terminal.so edamaru-window.so; do
    if [ -f "$build/$module" ]; then
        expected_files=$(printf '%s\nlib/edamaru/%s\n' "$expected_files" "$module" | sort)
    fi
done

# Everything a user of PREFIX/bin/edamaru meets: the file list, the command line, a headless
# session drawing the golden order-3 screen, the man page, the icons, the desktop entry.
check_installed() { # PREFIX FILES: FILES lists the regular files installed, one a line
    local prefix=$1 bin=$1/bin/edamaru status out
    check "the installed files under $prefix" diff <(echo "$expected_files") <(echo "$2")
    check "the binary is executable" test -x "$bin"
    check "--version" test "$("$bin" --version)" = "edamaru $(version)"
    check "--help" grep -q '^Usage: edamaru' <("$bin" --help)
    status=0
    "$bin" -x >/dev/null 2>"$tmp/err" || status=$?
    check "-x gives 2" test "$status" -eq 2
    # Keys from a pipe: headless even where there is a display.
    status=0
    printf '3\rn' | (cd "$tmp" && env -u PC98_TRACE PC98_SNAPSHOT=shot.png "$bin" \
        >"$tmp/mirror" 2>"$tmp/err") || status=$?
    check "a session ends with 1 (it gave $status: $(cat "$tmp/err"))" test "$status" -eq 1
    check "the session's screen is the golden order-3 picture" \
        cmp -s <(pngtopnm "$tmp/shot.png") <(pngtopnm "$source/tests/host/golden/order3.png")
    rm -f "$tmp/shot.png"
    # A recording, by the installed giflib module.
    status=0
    printf '3\rn' | (cd "$tmp" && env -u PC98_TRACE PC98_RECORD=rec.gif "$bin" \
        >/dev/null 2>"$tmp/err") || status=$?
    check "a recorded session ends with 1 and says nothing ($(cat "$tmp/err"))" \
        test "$status" -eq 1 -a ! -s "$tmp/err"
    check "the recording is a GIF" test "$(head -c 6 "$tmp/rec.gif" 2>/dev/null)" = GIF89a
    rm -f "$tmp/rec.gif"
    # The man page renders without a warning and tells every setting --help names.
    local page=$prefix/share/man/man1/edamaru.1
    check "the man page renders cleanly" \
        test -z "$(groff -man -Tutf8 -ww -z "$page" 2>&1)"
    for name in $("$bin" --help | grep -o 'PC98_[A-Z_]*' | sort -u); do
        check "the man page tells $name" grep -q "$name" "$page"
    done
    for what in "EXIT STATUS" "TRACE FORMAT" "ENVIRONMENT" "OPTIONS"; do
        check "the man page has $what" grep -q "^\.SH $what" "$page"
    done
    check "the man page is of this version" grep -q "edamaru $(version)" "$page"
    # The icons are square PNGs of their sizes, a tree on them.
    for size in 256 48; do
        local icon=$prefix/share/icons/hicolor/${size}x${size}/apps/edamaru.png
        check "the ${size}px icon's size" \
            test "$(pngtopnm "$icon" | pnmfile)" = "stdin:	PPM raw, $size by $size  maxval 255"
        check "the ${size}px icon shows something" \
            test "$(pngtopnm "$icon" | ppmtopgm | pamsumm -max -brief)" -gt 128
    done
    # The desktop entry validates, starts the installed command, and names the icon.
    local entry=$prefix/share/applications/edamaru.desktop
    out=$(desktop-file-validate "$entry" 2>&1) || true
    check "desktop-file-validate: $out" test -z "$out"
    check "the entry runs edamaru" grep -qx 'Exec=edamaru' "$entry"
    check "the entry names the icon" grep -qx 'Icon=edamaru' "$entry"
    check "the entry is not for a terminal" grep -qx 'Terminal=false' "$entry"
}

version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt"
}

for tool in desktop-file-validate groff pngtopnm; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAILED: $tool is missing (bash scripts/setup.sh test installs it)"
        exit 1
    fi
done

case "$mode" in
prefix)
    cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
    # The README's table of settings names every setting the help names.
    for name in $("$tmp/prefix/bin/edamaru" --help | grep -o 'PC98_[A-Z_]*' | sort -u); do
        check "the README tells $name" grep -q "^| \`$name\` |" "$source/README.md"
    done
    check_installed "$tmp/prefix" "$(cd "$tmp/prefix" && find . -type f | sed 's|^\./||' | sort)"
    ;;
deb)
    cpack -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 ||
        { cat "$tmp/cpack.log"; exit 1; }
    deb=$tmp/package/edamaru_$(version)_amd64.deb
    check "the package is named edamaru_<version>_amd64.deb" test -f "$deb"
    [ -f "$deb" ] || exit 1
    dpkg-deb --contents "$deb"
    check "the package holds the installed files under /usr" \
        diff <(echo "$expected_files" | sed 's|^|./usr/|') \
        <(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
    depends=$(dpkg-deb --field "$deb" Depends)
    echo "Depends: $depends"
    for lib in libc6 libsdl2 libdeflate0 libstdc++6; do
        check "the dependencies name $lib" grep -q "$lib" <<<"$depends"
    done
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIPPED: dpkg -i needs root (CI runs as root); the package was built and read"
        [ "$fail" -eq 0 ] && exit 77
        exit 1
    fi
    if dpkg-query -W -f='${Status}' edamaru 2>/dev/null | grep -q 'install ok installed'; then
        echo "SKIPPED: dpkg -i: an edamaru package is installed already; it is left as it is"
        [ "$fail" -eq 0 ] && exit 77
        exit 1
    fi
    if [ -e /usr/bin/edamaru ]; then
        echo "SKIPPED: dpkg -i: /usr/bin/edamaru exists and belongs to no package"
        [ "$fail" -eq 0 ] && exit 77
        exit 1
    fi
    trap 'dpkg -r edamaru >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
    check "dpkg -i" dpkg -i "$deb"
    check "dpkg -i: its dependencies are met" dpkg-query -W edamaru
    # The package's own files, as dpkg lists them.
    check_installed /usr "$(dpkg -L edamaru | while read -r f; do
        [ -f "$f" ] && echo "${f#/usr/}"
    done | sort)"
    ;;
*)
    echo "usage: install_test.sh prefix|deb BUILD SOURCE" >&2
    exit 2
    ;;
esac
exit "$fail"
