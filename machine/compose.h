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

constexpr std::size_t frame_pixels = std::size_t{gvram::width} * gvram::height;

// The most colours a composed screen can show: the 16 of the graphics screen and the 8 of
// the text screen, fewer where some look the same.
constexpr int max_colours = 24;

// The same picture packed as the rows of a palette image, at the fewest bits a pixel (1, 2, 4
// or 8) that hold its entries, the first pixel in a byte's high bits; each row follows one
// zero byte (a PNG row's filter type None). `rows` holds `packed_bytes`. The palette's
// entries 0 to 15 are the graphics colour numbers' colours in the display mode; a text colour
// shown is the first entry of its RGB, or one of its own after them, in the order of its first
// pixel (the text is white, which is colour 15's, unless the program chooses otherwise): 16
// to 24 entries. Where the graphics screen shows nothing (off, or all colour 0) entry 0 is
// black and the text colours follow it, as a palette of 2 to 9 entries. The screen is made
// straight into this form, for the snapshot written at every wait.
struct Packed {
    int count = 0;             // the palette's entries
    int depth = 4;             // bits a pixel
    std::size_t row_bytes = 0; // the bytes of a row, without the zero byte in front
};
constexpr std::size_t packed_bytes = (std::size_t{gvram::width} + 1) * gvram::height;
Packed packed_frame(const machine::Machine& m, std::uint8_t* rows, palette::Rgb* colours);

// The same picture as colour indices, one byte a pixel (640 x 400, row by row): 0 to 15 are
// the graphics screen's colour numbers (0 also where the graphics display is off, for colour 0
// is black in both modes), `text_index + attr` (attr's colour bits, 0 to 7) a text pixel.
constexpr std::uint8_t text_index = 16;
void indexed_frame(const machine::Machine& m, std::uint8_t* index);

// The part `r` of the same picture (cut to the screen) into `index`, laid out as
// `indexed_frame` fills it; the pixels outside `r` are left as they are. A picture kept by
// composing only what changed (machine::take_changed's rectangle, or machine::changed's) is
// so always the one `indexed_frame` composes whole, at the cost of the changed pixels alone.
// Called by every backend that shows the screen and by the recorder.
void indexed_rect(const machine::Machine& m, const machine::Rect& r, std::uint8_t* index);

// The smallest rectangle inside `within` holding every pixel where the pictures `now` and
// `before` (laid out as `indexed_frame` fills them) differ; empty when none does. Called by
// the recorder (what a frame must hold) and the window (what an exposed window misses).
machine::Rect changed_part(const std::uint8_t* now, const std::uint8_t* before,
                           const machine::Rect& within);

// The colour of each index of `indexed_frame` in display mode `mode`: `max_colours` entries.
void index_colours(palette::Mode mode, palette::Rgb* colours);

} // namespace compose
