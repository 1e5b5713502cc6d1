// The picture the monitor shows: the text screen laid over the graphics screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/machine.h"

namespace compose {

constexpr std::size_t frame_bytes = std::size_t{gvram::width} * gvram::height * 3;

// Fills `rgb` (640 x 400 pixels, 3 bytes each, row by row) with the composed screen: text
// pixels in their text colour, every other pixel from the graphics screen through the palette,
// black where the graphics display is off. The hidden function-key row and a hidden cursor
// show nothing. Called by every backend that presents or saves the screen.
void frame(const machine::Machine& m, std::uint8_t* rgb);

} // namespace compose
