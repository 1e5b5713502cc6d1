// The rasteriser: end points, one-point lines, and clipping exact for any 16-bit coordinates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "machine/gvram.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// A plain Bresenham over the whole line, on an unbounded plane, rounding halves away from the
// start; the on-screen pixels of this are what the rasteriser must set.
Pixels reference(int x1, int y1, int x2, int y2)
{
    Pixels p;
    // At the 16-bit extremes a span is 65535, so 2 * k * dx reaches about 8.6 thousand million,
    // more than 32 bits hold; the products below need the wide type.
    const long dx = std::labs(static_cast<long>(x2) - x1);
    const long dy = std::labs(static_cast<long>(y2) - y1);
    const int sx = x2 >= x1 ? 1 : -1;
    const int sy = y2 >= y1 ? 1 : -1;
    const long major = std::max(dx, dy);
    for (long k = 0; k <= major; ++k) {
        long x = 0;
        long y = 0;
        if (dx >= dy) {
            x = x1 + sx * k;
            // Adding dx before dividing by 2 * dx rounds to nearest, a half going up: from 0,0 to
            // 2,1, k = 1 gives (2 + 2) / 4 = 1. A single point has dx = 0 and needs the guard; the
            // other branch has dy > dx, so its divisor is never 0.
            y = y1 + sy * (major == 0 ? 0 : (2 * k * dy + dx) / (2 * dx));
        } else {
            y = y1 + sy * k;
            x = x1 + sx * ((2 * k * dx + dy) / (2 * dy));
        }
        // Pixels are dropped only after rounding from the true start, so clipping can't shift the
        // ones that remain.
        if (x >= 0 && x < gvram::width && y >= 0 && y < gvram::height) {
            p.insert({static_cast<int>(x), static_cast<int>(y)});
        }
    }
    return p;
}

Pixels drawn(int x1, int y1, int x2, int y2)
{
    static gvram::Gvram g;
    // The screen is static and keeps the last call's pixels, so each call must blank it first. The
    // line's colour only has to differ from 0 for the scan to find it.
    gvram::fill(g, 0);
    gvram::line(g, x1, y1, x2, y2, 7);
    Pixels p;
    for (int y = 0; y < gvram::height; ++y) {
        for (int x = 0; x < gvram::width; ++x) {
            if (gvram::get(g, x, y) != 0) {
                p.insert({x, y});
            }
        }
    }
    return p;
}

TEST(Gvram, LinesSetBothEndPointsInEitherDirection)
{
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {{367, 300, 272, 300}, {272, 300, 272, 395}, {224, 252, 272, 300},
                          {0, 0, 639, 399},     {639, 0, 0, 399},     {10, 10, 13, 200},
                          {600, 5, 3, 7}};
    for (const Case& c : cases) {
        const Pixels p = drawn(c.x1, c.y1, c.x2, c.y2);
        EXPECT_TRUE(p.count({c.x1, c.y1})) << c.x1 << "," << c.y1;
        EXPECT_TRUE(p.count({c.x2, c.y2})) << c.x2 << "," << c.y2;
        EXPECT_EQ(p, reference(c.x1, c.y1, c.x2, c.y2));
        // One pixel per step along the longer axis: no gaps, no doubles.
        const auto steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        // This count holds only for lines wholly on screen: 10,10 to 13,200 has 190 steps and so
        // 191 pixels.
        EXPECT_EQ(p.size(), static_cast<std::size_t>(steps) + 1);
    }
}

TEST(Gvram, AOnePointLineSetsOnePixelAndOffScreenPointsNone)
{
    EXPECT_EQ(drawn(5, 7, 5, 7), (Pixels{{5, 7}}));
    EXPECT_EQ(drawn(639, 399, 639, 399), (Pixels{{639, 399}}));
    EXPECT_TRUE(drawn(640, 0, 640, 0).empty());
    EXPECT_TRUE(drawn(-1, -1, -1, -1).empty());
}

TEST(Gvram, ClippingKeepsExactlyTheVisiblePartAtThe16BitExtremes)
{
    struct Case {
        int x1, y1, x2, y2;
    };
    // From -32768,0 to 32767,399 the screen is entered at step 32768 with y already 200 and left
    // with y 203. A rasteriser that restarted its rounding at the screen's edge could step between
    // rows at other columns.
    const Case cases[] = {
        {-32768, -32768, 32767, 32767},  {32767, -32768, -32768, 32767}, {-32768, 200, 32767, 200},
        {320, -32768, 320, 32767},       {-32768, 0, 32767, 399},        {-5, -5, 700, 450},
        {-32768, -32768, -32768, 32767}, {32767, 32767, 32767, 32767},   {-100, 500, 700, -100},
        {0, 399, 32767, -32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drawn(c.x1, c.y1, c.x2, c.y2), reference(c.x1, c.y1, c.x2, c.y2))
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
    // The fixed seed repeats the same lines on every run, so a failure can be reproduced.
    std::mt19937 rng(98);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::uniform_int_distribution<int> near(-700, 1300);
    for (int i = 0; i < 300; ++i) {
        // Even rounds start anywhere in the 16-bit range, odd ones near the screen; the second end
        // is near it in both.
        const bool wide = i % 2 == 0;
        const int x1 = wide ? any(rng) : near(rng);
        const int y1 = wide ? any(rng) : near(rng);
        const int x2 = near(rng);
        const int y2 = near(rng);
        ASSERT_EQ(drawn(x1, y1, x2, y2), reference(x1, y1, x2, y2))
            << x1 << "," << y1 << " " << x2 << "," << y2;
    }
}

TEST(Gvram, LineOverwritesWithTheLastColour)
{
    gvram::Gvram g;
    gvram::line(g, 10, 10, 20, 10, 3);
    gvram::line(g, 20, 0, 20, 20, 5);
    // The lines cross only at 20,10, and its neighbour 19,10 shows that the second line left the
    // rest of the first alone.
    EXPECT_EQ(gvram::get(g, 20, 10), 5);
    EXPECT_EQ(gvram::get(g, 19, 10), 3);
}

} // namespace
