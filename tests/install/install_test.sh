#!/usr/bin/env bash
# Installs the build and runs what was installed, as a user or a package manager would.
#   install_test.sh prefix BUILD SOURCE   cmake --install into a temporary prefix
#   install_test.sh deb BUILD SOURCE      cpack -G DEB, its contents, and dpkg -i (root only)
#                                         into a root of the test's own, not the machine's
#   install_test.sh lintian BUILD SOURCE  cpack -G DEB, and lintian finds nothing to say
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
share/doc/edamaru/changelog.gz
share/doc/edamaru/copyright
share/icons/hicolor/256x256/apps/edamaru.png
share/icons/hicolor/48x48/apps/edamaru.png
share/lintian/overrides/edamaru
share/man/man1/edamaru.1.gz"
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
    local page=$tmp/edamaru.1
    zcat "$prefix/share/man/man1/edamaru.1.gz" >"$page"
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
    # The licence and the change log of this version.
    check "the copyright file is the licence" cmp -s "$prefix/share/doc/edamaru/copyright" \
        "$source/LICENSE"
    check "the change log's first entry is this version" \
        grep -q "^edamaru ($(version)) " <(zcat "$prefix/share/doc/edamaru/changelog.gz")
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
deb | lintian)
    cpack -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 ||
        { cat "$tmp/cpack.log"; exit 1; }
    deb=$tmp/package/edamaru_$(version)_amd64.deb
    check "the package is named edamaru_<version>_amd64.deb" test -f "$deb"
    [ -f "$deb" ] || exit 1
    if [ "$mode" = lintian ]; then
        # Errors and warnings alike; lintian's line about running as root goes to its log.
        status=0
        lintian --fail-on error,warning "$deb" >"$tmp/lintian.out" 2>"$tmp/lintian.err" ||
            status=$?
        cat "$tmp/lintian.out"
        check "lintian ends with 0 (it gave $status: $(cat "$tmp/lintian.err"))" \
            test "$status" -eq 0
        check "lintian says nothing" test ! -s "$tmp/lintian.out"
        exit "$fail"
    fi
    dpkg-deb --contents "$deb"
    check "the package holds the installed files under /usr" \
        diff <(echo "$expected_files" | sed 's|^|./usr/|') \
        <(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
    check "the package has no maintainer scripts" \
        test -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'inst$|rm$')"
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
    # dpkg installs into a root of the test's own ($tmp/root), keeping its records in a
    # database of its own ($tmp/dpkg): the machine's files and its dpkg database are left as
    # they are. That database holds this machine's entries of the packages the package
    # depends on, so dpkg checks them as it would on the machine.
    admin=$tmp/dpkg
    root=$tmp/root
    mkdir -p "$admin/info" "$admin/updates" "$admin/triggers" "$root"
    touch "$admin/status" "$admin/available"
    for dep in $(tr ',' '\n' <<<"$depends" | sed 's/(.*//; s/ //g'); do
        if dpkg-query -s "$dep" >>"$admin/status" 2>/dev/null; then
            echo >>"$admin/status"
            touch "$admin/info/$(dpkg-query -W -f='${binary:Package}' "$dep").list"
        fi
    done
    pkg=(dpkg --instdir="$root" --admindir="$admin")
    check "dpkg -i into the test's root" "${pkg[@]}" -i "$deb"
    check "dpkg -i: its dependencies are met" dpkg-query --admindir="$admin" -W edamaru
    # The package's own files, as dpkg lists them, run from where they were put.
    check_installed "$root/usr" "$(dpkg-query --admindir="$admin" -L edamaru | while read -r f; do
        [ -f "$root$f" ] && echo "${f#/usr/}"
    done | sort)"
    check "dpkg --purge" "${pkg[@]}" --purge edamaru
    check "nothing of the package is left in its root" \
        test -z "$(find "$root" -type f -o -type l)"
    check "and no record of it" test -z "$(dpkg-query --admindir="$admin" -W edamaru 2>/dev/null)"
    ;;
*)
    echo "usage: install_test.sh prefix|deb|lintian BUILD SOURCE" >&2
    exit 2
    ;;
esac
exit "$fail"
