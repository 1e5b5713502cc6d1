// Pictures as the tests compare them: the screen's 640 x 400 snapshot reduced as a terminal's
// picture of it is.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

// The snapshot (640 x 400, RGB) as a smaller (or whole-factor larger) picture of `w` x `h`
// pixels: each pixel stands for a block of the screen, and shows the block's first pixel, row
// by row, that is not black, or black.
std::vector<std::uint8_t> reduced(const std::vector<std::uint8_t>& rgb, int w, int h);

} // namespace testing_support
