// The graphics screen of the machine: 640 x 400 colour numbers, and the rasteriser that writes it.
#pragma once

#include <array>
#include <cstdint>

#include "machine/rect.h"

namespace gvram {

constexpr int width = 640;
constexpr int height = 400;

// The whole screen, and the box of a screen untouched: every touch widens it by a minimum
// and a maximum, so it is empty until the first.
constexpr machine::Rect whole{0, 0, width, height};
constexpr machine::Rect untouched{width, height, 0, 0};

// One colour number (0 to 15) per pixel, row by row from the top-left corner.
// `display_on` says whether the screen is shown at all; the text screen is shown either way.
// `touched` is what a video chip keeps for its host: the box of the pixels written since the
// host last looked (machine::take_changed), the whole screen for a new one. Whoever changes
// `display_on` touches the whole screen (`touch_all`).
struct Gvram {
    std::array<std::uint8_t, width * height> px{};
    bool display_on = false;
    machine::Rect touched = whole;
};

// Widens `touched` by the pixels from (x_lo, y_lo) to (x_hi, y_hi), both included, all on
// the screen.
inline void touch(Gvram& g, int x_lo, int y_lo, int x_hi, int y_hi)
{
    // Mostly inside the box already (a drawing goes on near its last lines): four compares
    // and no store.
    machine::Rect& t = g.touched;
    if (x_lo < t.x0) {
        t.x0 = x_lo;
    }
    if (y_lo < t.y0) {
        t.y0 = y_lo;
    }
    if (x_hi >= t.x1) {
        t.x1 = x_hi + 1;
    }
    if (y_hi >= t.y1) {
        t.y1 = y_hi + 1;
    }
}

// `touch` along one axis: widens the range from `lo` to `hi - 1` by `v_lo` to `v_hi`.
inline void touch_across(int& lo, int& hi, int v_lo, int v_hi)
{
    if (v_lo < lo) {
        lo = v_lo;
    }
    if (v_hi >= hi) {
        hi = v_hi + 1;
    }
}

inline void touch_all(Gvram& g)
{
    g.touched = whole;
}

// The one place that stores a pixel; it owns the bounds, so nothing above it can write outside
// the screen. Called by `line` and by the text renderer of the graphics layer.
inline void put(Gvram& g, int x, int y, std::uint8_t colour)
{
    if (static_cast<unsigned>(x) < static_cast<unsigned>(width) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(height)) {
        g.px[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = colour;
        touch(g, x, y, x, y);
    }
}

inline std::uint8_t get(const Gvram& g, int x, int y)
{
    return g.px[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
}

// Fills the whole screen with one colour number (and touches all of it).
void fill(Gvram& g, std::uint8_t colour);

// `line` for a line with an end point off the screen: walks only the steps that are on it.
void line_clipped(Gvram& g, int x1, int y1, int x2, int y2, std::uint8_t colour);

// Steps along a line whose two end points are on the screen, and so every point between
// them: no bounds test and no division. `along` and `across` are the pointer steps of the
// major and the minor axis.
inline void walk_inside(std::uint8_t* p, int major, int minor, int along, int across,
                        std::uint8_t colour)
{
    int err = major;
    for (int k = 0;; ++k) {
        *p = colour;
        if (k == major) {
            break;
        }
        p += along;
        err += 2 * minor;
        if (err >= 2 * major) {
            err -= 2 * major;
            p += across;
        }
    }
}

// Draws a one-pixel line from (x1, y1) to (x2, y2), both end points included, overwriting.
// Step k along the major axis sets the pixel whose minor offset is round(k * minor / major),
// halves rounded away from the start. Pixels off the screen are skipped; the ones on it are
// exactly those the unclipped line would set. Any int coordinates are safe. Called by the
// graphics layer's `line` for every line drawn, so the common case, a line wholly on the
// screen, is inline.
inline void line(Gvram& g, int x1, int y1, int x2, int y2, std::uint8_t colour)
{
    if (static_cast<unsigned>(x1) >= static_cast<unsigned>(width) ||
        static_cast<unsigned>(x2) >= static_cast<unsigned>(width) ||
        static_cast<unsigned>(y1) >= static_cast<unsigned>(height) ||
        static_cast<unsigned>(y2) >= static_cast<unsigned>(height)) {
        line_clipped(g, x1, y1, x2, y2, colour);
        return;
    }
    // One branch an axis gives its length, its step and its range together (the compiler
    // keeps the four directions apart, each with its steps as constants).
    int dx = 0;
    int sx = 1;
    if (x2 >= x1) {
        dx = x2 - x1;
        touch_across(g.touched.x0, g.touched.x1, x1, x2);
    } else {
        dx = x1 - x2;
        sx = -1;
        touch_across(g.touched.x0, g.touched.x1, x2, x1);
    }
    int dy = 0;
    int sy = width;
    if (y2 >= y1) {
        dy = y2 - y1;
        touch_across(g.touched.y0, g.touched.y1, y1, y2);
    } else {
        dy = y1 - y2;
        sy = -width;
        touch_across(g.touched.y0, g.touched.y1, y2, y1);
    }
    std::uint8_t* p =
        g.px.data() + static_cast<std::size_t>(y1) * width + static_cast<std::size_t>(x1);
    if (dx >= dy) {
        walk_inside(p, dx, dy, sx, sy, colour);
    } else {
        walk_inside(p, dy, dx, sy, sx, colour);
    }
}

} // namespace gvram
