// The window's icon: a small Pythagoras tree drawn by the machine's rasteriser in its colours.
#pragma once

#include <cstdint>
#include <vector>

namespace icon {

constexpr int size = 64; // pixels across and down

// The icon as RGBA, `size` x `size`, 4 bytes a pixel row by row: a tree of eight generations,
// each square in the colour of its order as the program draws it, on a transparent ground.
// Called once when the window opens.
std::vector<std::uint8_t> rgba();

} // namespace icon
