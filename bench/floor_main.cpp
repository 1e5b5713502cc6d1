// The floor process: the least a whole run of the tree program must do, as one small process.
// It writes a prompt, reads the order from standard input, draws the tree's geometry with a
// plain Bresenham into a 640 x 400 byte buffer, reads the answer and exits with status 1, as
// a session that answers "no" does. scripts/bench-process.sh measures the program beside it.
//
// With FLOOR_WRITE=PATH:BYTES it also writes a file of BYTES bytes to PATH, made anew, in
// blocks of 64 KiB: the least a session that writes a file of that size (the trace) adds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "bench/floor.h"
#include "bench/tree.h"

namespace {

bench::Floor screen;

// FLOOR_WRITE's file, if it is set; false when it cannot be written.
bool write_file()
{
    const char* setting = std::getenv("FLOOR_WRITE");
    if (setting == nullptr) {
        return true;
    }
    const char* colon = std::strrchr(setting, ':');
    if (colon == nullptr) {
        return false;
    }
    // The path as a string of its own (no C++ library: the floor loads none).
    char path[4096];
    const auto length = static_cast<std::size_t>(colon - setting);
    if (length >= sizeof path) {
        return false;
    }
    std::memcpy(path, setting, length);
    path[length] = '\0';
    long left = std::strtol(colon + 1, nullptr, 10);
    static char block[1 << 16];
    std::memset(block, 'x', sizeof block);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    while (ok && left > 0) {
        const auto n = static_cast<std::size_t>(left < long{sizeof block} ? left : sizeof block);
        ok = ::write(fd, block, n) == static_cast<ssize_t>(n);
        left -= static_cast<long>(n);
    }
    return ::close(fd) == 0 && ok;
}

} // namespace

int main()
{
    std::fputs("order? ", stdout);
    std::fflush(stdout);
    char reply[64];
    if (std::fgets(reply, sizeof reply, stdin) == nullptr) {
        return 1;
    }
    const long order = std::strtol(reply, nullptr, 10);
    if (order < 1 || order > 15) {
        return 2;
    }
    bench::trunk(screen, static_cast<short>(order));
    // The pixels are the result: keep the compiler from dropping the drawing.
    asm volatile("" : : "r"(screen.px.data()) : "memory");
    if (!write_file()) {
        return 3;
    }
    std::fputs("again? ", stdout);
    std::fflush(stdout);
    std::getchar();
    return 1;
}
