// The trees the benchmarks draw: the program's through the platform, the floor's and the
// geometry alone; and the check that the floor sets the program's pixels.
#include "bench/draw.h"

#include <cstdio>

#include "bench/tree.h"
#include "host/process/compiler.h"
#include "platform/graphics.h"
#include "platform/runtime.h"
#include "tests/support/program.h"

namespace bench {

void start_platform()
{
    host::Settings s;
    s.display = host::Display::headless;
    platform::start(s);
    int gd = 0;
    int gm = 0;
    registerfarbgidriver(PC98_driver_far);
    initgraph(&gd, &gm, "");
}

EDAMARU_NOINLINE void draw_platform(short order)
{
    edamaru(367.0, 300.0, 95.0, 90.0, order);
}

EDAMARU_NOINLINE void draw_floor(Floor& f, short order)
{
    trunk(f, order);
}

EDAMARU_NOINLINE void draw_geometry(Endpoints& e, short order)
{
    trunk(e, order);
}

bool same_pixels(short order)
{
    static Floor f;
    f.px.fill(0);
    draw_floor(f, order);
    clearviewport();
    draw_platform(order);
    const auto& vram = platform::runtime.machine.graphics.px;
    for (std::size_t i = 0; i < vram.size(); ++i) {
        if (vram[i] != f.px[i]) {
            std::fprintf(stderr,
                         "edamaru_bench: order %d: the floor differs from the platform at "
                         "(%zu, %zu): %d, not %d\n",
                         order, i % Floor::width, i / Floor::width, f.px[i], vram[i]);
            return false;
        }
    }
    return true;
}

} // namespace bench
