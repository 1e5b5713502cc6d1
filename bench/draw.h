// The trees the benchmarks draw, each behind one call that is never inlined, so that an
// instruction count can be taken of exactly one drawing (callgrind --toggle-collect).
#pragma once

#include "bench/floor.h"

namespace bench {

// Sums the end points, so that the geometry alone cannot be optimised away.
struct Endpoints {
    unsigned long sum = 0;

    void colour(int c)
    {
        sum += static_cast<unsigned long>(c);
    }

    void line(int x1, int y1, int x2, int y2)
    {
        sum += static_cast<unsigned long>(x1 + 3 * y1 + 5 * x2 + 7 * y2);
    }
};

// Starts the runtime headless with no trace and starts graphics, as the program's `ginit`
// does. Called once, first.
void start_platform();

// Draws the program's tree of `order` through the platform onto the machine's screen.
void draw_platform(short order);

// Draws the same tree into the floor's buffer.
void draw_floor(Floor& f, short order);

// Computes the same tree's end points and nothing else.
void draw_geometry(Endpoints& e, short order);

// Draws `order` both ways on cleared screens and compares every pixel. On a difference says
// where on standard error and returns false.
bool same_pixels(short order);

} // namespace bench
