// Pictures as the tests compare them: the snapshot reduced block by block.
#include "tests/support/picture.h"

#include <algorithm>
#include <cstddef>

namespace testing_support {

// Shrinks or enlarges the 640 x 400 snapshot by mapping each output pixel to a block of the source
// with integer division, then copying one source pixel out of that block. The input must hold all
// 640 * 400 * 3 bytes.
std::vector<std::uint8_t> reduced(const std::vector<std::uint8_t>& rgb, int w, int h)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < h; ++y) {
        const int y0 = y * 400 / h;
        const int y1 = std::max(y0 + 1, (y + 1) * 400 / h);
        for (int x = 0; x < w; ++x) {
            const int x0 = x * 640 / w;
            // At least one column wide, for enlarging: with `w` 1280, x = 2 gives 1 to 1, widened
            // to 1 to 2.
            const int x1 = std::max(x0 + 1, (x + 1) * 640 / w);
            // The block's first pixel stands when the search finds only black.
            std::size_t pick = (static_cast<std::size_t>(y0) * 640 + x0) * 3;
            bool found = false;
            for (int sy = y0; sy < y1 && !found; ++sy) {
                for (int sx = x0; sx < x1 && !found; ++sx) {
                    const std::size_t at = (static_cast<std::size_t>(sy) * 640 + sx) * 3;
                    if (rgb[at] != 0 || rgb[at + 1] != 0 || rgb[at + 2] != 0) {
                        pick = at;
                        found = true;
                    }
                }
            }
            out.insert(out.end(), rgb.begin() + static_cast<long>(pick),
                       rgb.begin() + static_cast<long>(pick) + 3);
        }
    }
    return out;
}

} // namespace testing_support
