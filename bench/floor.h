// The floor the platform is measured against: the least work that sets the tree's pixels,
// a plain integer Bresenham into a 640 x 400 byte buffer, with no clipping and no platform.
// Written on its own, not taken from the machine's rasteriser, so that the benchmark's pixel
// check compares two independent ones.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

namespace bench {

struct Floor {
    static constexpr int width = 640;
    static constexpr int height = 400;

    std::array<std::uint8_t, width * height> px{};
    std::uint8_t current = 0;

    void colour(int c)
    {
        current = static_cast<std::uint8_t>(c & 15);
    }

    // Both end points set; the minor offset of step k is round(k * minor / major) with halves
    // rounded away from the start, as the machine's rasteriser draws. Every end point of the
    // tree is on the screen, so nothing is clipped.
    void line(int x1, int y1, int x2, int y2)
    {
        const int dx = std::abs(x2 - x1);
        const int dy = std::abs(y2 - y1);
        const int sx = x2 >= x1 ? 1 : -1;
        const int sy = y2 >= y1 ? width : -width;
        std::uint8_t* p = px.data() + y1 * width + x1;
        if (dx >= dy) {
            step(p, dx, dy, sx, sy);
        } else {
            step(p, dy, dx, sy, sx);
        }
    }

private:
    void step(std::uint8_t* p, int major, int minor, int along, int across)
    {
        int err = major;
        for (int k = 0;; ++k) {
            *p = current;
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
};

} // namespace bench
