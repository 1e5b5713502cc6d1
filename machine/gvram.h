// The graphics screen of the machine: 640 x 400 colour numbers, and the rasteriser that writes it.
#pragma once

#include <array>
#include <cstdint>

namespace gvram {

constexpr int width = 640;
constexpr int height = 400;

// One colour number (0 to 15) per pixel, row by row from the top-left corner.
// `display_on` says whether the screen is shown at all; the text screen is shown either way.
struct Gvram {
    std::array<std::uint8_t, width * height> px{};
    bool display_on = false;
};

// The one place that stores a pixel; it owns the bounds, so nothing above it can write outside
// the screen. Called by `line` and by the text renderer of the graphics layer.
inline void put(Gvram& g, int x, int y, std::uint8_t colour)
{
    if (static_cast<unsigned>(x) < static_cast<unsigned>(width) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(height)) {
        g.px[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = colour;
    }
}

inline std::uint8_t get(const Gvram& g, int x, int y)
{
    return g.px[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
}

// Fills the whole screen with one colour number.
void fill(Gvram& g, std::uint8_t colour);

// Draws a one-pixel line from (x1, y1) to (x2, y2), both end points included, overwriting.
// Pixels off the screen are skipped; the ones on it are exactly those the unclipped line
// would set. Any int coordinates are safe. Called by the graphics layer's `line`.
void line(Gvram& g, int x1, int y1, int x2, int y2, std::uint8_t colour);

} // namespace gvram
