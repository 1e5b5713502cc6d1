// The font ROM: the glyphs of the text screen and of graphics text.
#pragma once

#include <cstdint>

namespace font {

// A glyph 16 rows high and 8 or 16 pixels wide. Bit 15 of each row is the leftmost pixel;
// a single-byte glyph uses bits 15 to 8.
struct Glyph {
    const std::uint16_t* rows;
    int width;
};

// The 8 x 16 glyph of a single-byte code (ASCII range and JIS X 0201 katakana); a code the
// ROM lacks gives the single-width placeholder, a hollow box.
Glyph half(std::uint8_t code);

// The 16 x 16 glyph of a JIS X 0208 code (0x2121 to 0x7E7E); a code the ROM lacks, or any
// other value, gives the double-width placeholder.
Glyph wide(std::uint16_t jis);

// The single-width placeholder, also drawn for an invalid Shift-JIS byte.
Glyph placeholder_half();

// The data behind `half` and `wide`, generated at build time from Debian's bitmap fonts.
namespace rom {
extern const std::uint16_t half_rows[256][16];
extern const std::uint8_t half_present[256 / 8];
extern const std::uint16_t wide_rows[94 * 94][16];
extern const std::uint8_t wide_present[(94 * 94 + 7) / 8];
} // namespace rom

} // namespace font
