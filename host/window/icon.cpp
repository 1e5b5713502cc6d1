// The icon's tree: squares on the legs of right isosceles triangles, drawn with gvram::line.
#include "host/window/icon.h"

#include <cmath>

#include "machine/gvram.h"
#include "machine/palette.h"

namespace icon {

namespace {

constexpr int order = 8;

struct Point {
    double x, y;
};

int round_to_int(double v)
{
    return static_cast<int>(std::lround(v));
}

void edge(gvram::Gvram& g, Point a, Point b, std::uint8_t colour)
{
    gvram::line(g, round_to_int(a.x), round_to_int(a.y), round_to_int(b.x), round_to_int(b.y),
                colour);
}

// The square standing on the side from `a` to `b` (the screen's y grows downwards, so "up"
// from the side is its normal turned towards smaller y), then its two children on the legs
// of the triangle over its top.
void square(gvram::Gvram& g, Point a, Point b, int n)
{
    if (n == 0) {
        return;
    }
    const Point up = {b.y - a.y, a.x - b.x};
    const Point d = {a.x + up.x, a.y + up.y};
    const Point c = {b.x + up.x, b.y + up.y};
    const auto colour = static_cast<std::uint8_t>(n);
    edge(g, a, b, colour);
    edge(g, b, c, colour);
    edge(g, c, d, colour);
    edge(g, d, a, colour);
    const Point apex = {(d.x + c.x) / 2 + up.x / 2, (d.y + c.y) / 2 + up.y / 2};
    square(g, d, apex, n - 1);
    square(g, apex, c, n - 1);
}

} // namespace

std::vector<std::uint8_t> rgba()
{
    // 250 kB, kept out of the stack; made all zero by the compiler (nothing touched yet), so
    // that it takes no room in the module's file.
    static gvram::Gvram g = [] {
        gvram::Gvram z{};
        z.touched = machine::Rect{};
        return z;
    }();
    gvram::fill(g, 0);
    // The trunk's side is 10 pixels: the whole tree is 6 sides wide and 4 high.
    const double side = 10;
    const double base_y = size - 13; // the tree centred top to bottom
    square(g, {size / 2.0 - side / 2, base_y}, {size / 2.0 + side / 2, base_y}, order);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::uint8_t c = gvram::get(g, x, y);
            if (c == 0) {
                continue; // the ground stays transparent
            }
            const palette::Rgb rgb = palette::rgb(palette::Mode::colours16, c);
            std::uint8_t* p = out.data() + (static_cast<std::size_t>(y) * size + x) * 4;
            p[0] = rgb.r;
            p[1] = rgb.g;
            p[2] = rgb.b;
            p[3] = 255;
        }
    }
    return out;
}

} // namespace icon
