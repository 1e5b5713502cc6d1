// The floor process: the least a whole run of the tree program must do, as one small process.
// It writes a prompt, reads the order from standard input, draws the tree's geometry with a
// plain Bresenham into a 640 x 400 byte buffer, reads the answer and exits with status 1, as
// a session that answers "no" does. scripts/bench-process.sh measures the program beside it.
#include <cstdio>
#include <cstdlib>

#include "bench/floor.h"
#include "bench/tree.h"

namespace {

bench::Floor screen;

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
    std::fputs("again? ", stdout);
    std::fflush(stdout);
    std::getchar();
    return 1;
}
