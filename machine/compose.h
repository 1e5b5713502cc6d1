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

// The same picture as colour indices, one byte a pixel (640 x 400, row by row): 0 to 15 are
// the graphics screen's colour numbers (0 also where the graphics display is off, for colour 0
// is black in both modes), `text_index + attr` (attr's colour bits, 0 to 7) a text pixel.
// Called by the recorder, which keeps a palette image of the screen.
constexpr std::size_t indexed_bytes = std::size_t{gvram::width} * gvram::height;
constexpr std::uint8_t text_index = 16;
constexpr int index_count = 24;
void indexed_frame(const machine::Machine& m, std::uint8_t* index);

// The colour of each index of `indexed_frame` in display mode `mode`: `index_count` entries.
void index_colours(palette::Mode mode, palette::Rgb* colours);

} // namespace compose
