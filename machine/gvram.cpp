// The graphics screen's rasteriser: integer Bresenham with exact clipping to the screen.
#include "machine/gvram.h"

#include <algorithm>
#include <cstdlib>

namespace gvram {

void fill(Gvram& g, std::uint8_t colour)
{
    g.px.fill(colour);
    touch_all(g);
}

namespace {

// Walks the line along its major axis. Step k (0 <= k <= `major`) sets the pixel whose minor
// offset is round(k * minor / major), halves rounded away from the start:
// (2 k minor + major) / (2 major). Only the steps whose major coordinate is on the screen are
// walked, and the minor offset of the first one is computed directly, so a long line that is
// mostly off the screen costs no more than its visible part.
template <bool XMajor>
void walk(Gvram& g, long long a0, long long b0, long long major, long long minor, int sa, int sb,
          std::uint8_t colour)
{
    const long long limit_a = XMajor ? width : height;
    const long long limit_b = XMajor ? height : width;
    // Steps k for which 0 <= a0 + sa k < limit_a.
    long long k_first = 0;
    long long k_last = major;
    if (sa > 0) {
        k_first = std::max(k_first, -a0);
        k_last = std::min(k_last, limit_a - 1 - a0);
    } else {
        k_first = std::max(k_first, a0 - (limit_a - 1));
        k_last = std::min(k_last, a0);
    }
    if (k_first > k_last) {
        return;
    }
    const long long two_major = 2 * major;
    long long num = 2 * k_first * minor + major;
    long long off = num / two_major;
    // The box of the steps walked, their minor offsets cut to the screen (a conservative
    // box: where the line runs off the screen across, the edge is touched).
    const long long a_last = a0 + sa * k_last;
    const long long b_first = b0 + sb * off;
    const long long b_last = b0 + sb * ((2 * k_last * minor + major) / two_major);
    const auto cut = [=](long long v) { return static_cast<int>(std::clamp(v, 0LL, limit_b - 1)); };
    const int a_lo = static_cast<int>(std::min(a0 + sa * k_first, a_last));
    const int a_hi = static_cast<int>(std::max(a0 + sa * k_first, a_last));
    const int b_lo = cut(std::min(b_first, b_last));
    const int b_hi = cut(std::max(b_first, b_last));
    if (XMajor) {
        touch(g, a_lo, b_lo, a_hi, b_hi);
    } else {
        touch(g, b_lo, a_lo, b_hi, a_hi);
    }
    long long err = num - off * two_major; // 0 <= err < two_major
    long long a = a0 + sa * k_first;
    long long b = b0 + sb * off;
    for (long long k = k_first; k <= k_last; ++k) {
        if (b >= 0 && b < limit_b) {
            if (XMajor) {
                g.px[static_cast<std::size_t>(b) * width + static_cast<std::size_t>(a)] = colour;
            } else {
                g.px[static_cast<std::size_t>(a) * width + static_cast<std::size_t>(b)] = colour;
            }
        }
        a += sa;
        err += 2 * minor;
        if (err >= two_major) {
            err -= two_major;
            b += sb;
        }
    }
}

} // namespace

void line_clipped(Gvram& g, int x1, int y1, int x2, int y2, std::uint8_t colour)
{
    const long long dx = std::llabs(static_cast<long long>(x2) - x1);
    const long long dy = std::llabs(static_cast<long long>(y2) - y1);
    const int sx = x2 >= x1 ? 1 : -1;
    const int sy = y2 >= y1 ? 1 : -1;
    if (dx == 0 && dy == 0) {
        put(g, x1, y1, colour);
    } else if (dx >= dy) {
        walk<true>(g, x1, y1, dx, dy, sx, sy, colour);
    } else {
        walk<false>(g, y1, x1, dy, dx, sy, sx, colour);
    }
}

} // namespace gvram
