#!/usr/bin/env bash
# Does what a new user does on a new machine: makes a minimal Debian 12 root (mmdebstrap
# --variant=minbase, from the apt sources this machine uses), copies a clean clone of the
# project into it, and there, with no display and no standard input, runs the README's first
# command, installs what it built, then installs the test and browser sets and configures the
# native build with its tests and the browser build. Needs root (chroot and mounts).
#   bash scripts/fresh-machine.sh            the project's committed state (HEAD)
# Prints each phase and its time; the root is made in a temporary directory and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-machine: needs root (a chroot, with /proc and /dev mounted in it)" >&2
    exit 1
fi
if ! command -v mmdebstrap >/dev/null; then
    echo "fresh-machine: mmdebstrap is missing (bash scripts/setup.sh test installs it)" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/edamaru-fresh.XXXXXX")
root=$work/root
mounted=()
child=""
# spawn COMMAND...: runs COMMAND in a session of its own and waits for it, so that a signal
# to this script is acted on at once and ends all of it (cleanup), wherever it is.
spawn() {
    local status=0
    setsid "$@" &
    child=$!
    wait "$child" || status=$?
    child=""
    return "$status"
}
cleanup() {
    local i
    if [ -n "$child" ]; then
        kill -TERM -- "-$child" 2>/dev/null || true
        wait "$child" 2>/dev/null || true
    fi
    # Unmounted in the reverse order of mounting, each whatever became of the others.
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
    # Nothing is removed while anything is still mounted under the root.
    if grep -q " $root/" /proc/self/mounts; then
        echo "fresh-machine: still mounted under $root; left in place" >&2
        return
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start=$SECONDS
phase_start=$SECONDS
phase() { # NAME: the start of a phase, after the time of the one before
    echo "fresh-machine: [$((SECONDS - start)) s] $1"
    phase_start=$SECONDS
}
done_phase() {
    echo "fresh-machine:   done in $((SECONDS - phase_start)) s"
}
fail() {
    echo "fresh-machine: FAILED: $1" >&2
    exit 1
}

# The apt sources this machine uses, as its apt configuration names them: the main list and
# every enabled file of the parts directory; mmdebstrap copies each file into the new root.
eval "$(apt-config shell sourcelist Dir::Etc::sourcelist/f sourceparts Dir::Etc::sourceparts/d)"
sources=()
if [ -s "$sourcelist" ] && grep -q '^[[:space:]]*deb' "$sourcelist"; then
    sources+=("$sourcelist")
fi
for f in "$sourceparts"/*.list "$sourceparts"/*.sources; do
    [ -s "$f" ] && sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || fail "this machine's apt configuration names no sources"

phase "a minimal Debian 12 root (mmdebstrap --variant=minbase) in $root"
spawn mmdebstrap --quiet --mode=root --variant=minbase bookworm "$root" "${sources[@]}" ||
    fail "mmdebstrap"
done_phase

phase "a clean clone of the project ($(git -C "$source" rev-parse --short HEAD)) copied in"
git clone --quiet --no-hardlinks "$source" "$root/root/edamaru"
rm -rf "$root/root/edamaru/.git"
# Names to resolve the sources by, as on this machine.
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
done_phase

mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind /dev "$root/dev" && mounted+=("$root/dev")
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" && mounted+=("$root/dev/pts")
mount -t tmpfs tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")

# inside COMMAND: runs COMMAND in the new root's clone as a new user's shell would, with no
# display, no terminal and no standard input; its output goes to a log, shown on failure.
inside() {
    spawn chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd /root/edamaru && $1" </dev/null
}

# logged NAME WHAT COMMAND: `inside COMMAND`, its output to the log NAME.log; on failure the
# log is shown and WHAT failed.
logged() {
    inside "$3" >"$work/$1.log" 2>&1 || { cat "$work/$1.log" >&2; fail "$2"; }
}

phase "printf '7\\nn' | bash scripts/run.sh (installs the run set, builds, runs)"
status=0
inside "printf '7\\nn' | bash scripts/run.sh" >"$work/run.out" 2>"$work/run.err" || status=$?
if [ "$status" -ne 1 ] || ! grep -q '枝の次数を入力せよ？（１５以下）7' "$work/run.out" ||
    ! grep -q 'もう一度やりますか？(y-n)' "$work/run.out"; then
    cat "$work/run.err" >&2
    echo "standard output:" >&2
    cat "$work/run.out" >&2
    fail "run.sh: status $status (1 expected), the prompt and the question on standard output"
fi
sed 's/^/    /' "$work/run.out"
echo "    (status $status)"
done_phase

phase "cmake --install build, and the installed program run"
logged install "cmake --install build after run.sh" "cmake --install build --prefix /tmp/prefix \
    >/dev/null && printf '3\\nn' | /tmp/prefix/bin/edamaru >/dev/null; test \$? -eq 1 &&
    /tmp/prefix/bin/edamaru --version"
sed 's/^/    /' "$work/install.log"
done_phase

phase "bash scripts/setup.sh test"
logged test-set "setup.sh test" "bash scripts/setup.sh test"
done_phase

phase "bash scripts/setup.sh web"
logged web-set "setup.sh web" "bash scripts/setup.sh web"
done_phase

phase "cmake -S . -B build-tests (the native build with its tests, configured)"
logged native "configuring the native build" "cmake -S . -B build-tests \
    -DCMAKE_BUILD_TYPE=Release -DEDAMARU_WERROR=ON &&
    sed -n 's/^\\(GTest\\|benchmark\\)_DIR:PATH=/found: \\1 in /p' build-tests/CMakeCache.txt"
# The tests and the benchmarks are built only where GoogleTest and Google Benchmark are found.
if grep -q 'No GoogleTest\|No Google Benchmark' "$work/native.log" ||
    [ "$(grep -c '^found: ' "$work/native.log")" -ne 2 ]; then
    cat "$work/native.log" >&2
    fail "the native build was configured without its tests or benchmarks"
fi
sed -n 's/^found: /    /p' "$work/native.log"
done_phase

phase "bash scripts/web.sh configure (emcmake cmake, the browser build configured)"
logged web "configuring the browser build" "bash scripts/web.sh configure"
done_phase

echo "fresh-machine: passed in $((SECONDS - start)) s"
