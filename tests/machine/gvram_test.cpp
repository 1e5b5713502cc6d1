// The rasteriser: end points, clipping at the 16-bit extremes, one-point lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "machine/gvram.h"

TEST(Gvram, Placeholder)
{
    gvram::Gvram g;
    gvram::line(g, 0, 0, 10, 0, 3);
    EXPECT_EQ(gvram::get(g, 10, 0), 3);
}

namespace {

struct Pixel {
    int x;
    int y;
};

// The rasteriser's rule written out plainly: step k of the major axis sets the minor offset
// floor((2 k minor + major) / (2 major)); only the pixels on the screen are kept.
std::vector<Pixel> rule(int x1, int y1, int x2, int y2)
{
    const long long dx = std::llabs(static_cast<long long>(x2) - x1);
    const long long dy = std::llabs(static_cast<long long>(y2) - y1);
    const long long major = std::max(dx, dy);
    const long long minor = std::min(dx, dy);
    const int sx = x2 >= x1 ? 1 : -1;
    const int sy = y2 >= y1 ? 1 : -1;
    std::vector<Pixel> out;
    for (long long k = 0; k <= major; ++k) {
        const long long off = major == 0 ? 0 : (2 * k * minor + major) / (2 * major);
        const long long x = x1 + sx * (dx >= dy ? k : off);
        const long long y = y1 + sy * (dx >= dy ? off : k);
        if (x >= 0 && x < gvram::width && y >= 0 && y < gvram::height) {
            out.push_back({static_cast<int>(x), static_cast<int>(y)});
        }
    }
    return out;
}

long count_set(const gvram::Gvram& g)
{
    return std::count_if(g.px.begin(), g.px.end(), [](std::uint8_t c) { return c != 0; });
}

} // namespace

// Lines wholly on the screen take the unclipped path, the others the clipped one; both must
// set exactly the pixels of the rule, and no other.
TEST(Gvram, LinesSetThePixelsOfTheRule)
{
    std::vector<std::array<int, 4>> lines = {
        {0, 0, 639, 399}, {639, 0, 0, 399}, {5, 5, 5, 5}, {0, 399, 639, 399},
        {-1, 0, 639, 0}, {320, -32768, 320, 32767}, {-32768, -32768, 32767, 32767},
        {-32768, 200, 32767, 201}, {700, 10, 800, 20}, {639, 399, 640, 400},
    };
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> near_x(-40, 680);
    std::uniform_int_distribution<int> near_y(-40, 440);
    for (int i = 0; i < 3000; ++i) {
        lines.push_back({near_x(random), near_y(random), near_x(random), near_y(random)});
    }
    auto g = std::make_unique<gvram::Gvram>();
    for (const auto& l : lines) {
        gvram::line(*g, l[0], l[1], l[2], l[3], 7);
        const std::vector<Pixel> expected = rule(l[0], l[1], l[2], l[3]);
        long right = 0;
        for (const Pixel& p : expected) {
            right += gvram::get(*g, p.x, p.y) == 7 ? 1 : 0;
        }
        ASSERT_EQ(right, static_cast<long>(expected.size()))
            << "(" << l[0] << ", " << l[1] << ")-(" << l[2] << ", " << l[3] << ")";
        ASSERT_EQ(count_set(*g), static_cast<long>(expected.size()))
            << "(" << l[0] << ", " << l[1] << ")-(" << l[2] << ", " << l[3] << ")";
        gvram::fill(*g, 0);
    }
}
