// The font ROM: the glyphs of the text screen and of graphics text.
#pragma once

#include <cstdint>

#include "machine/rect.h"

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

// Calls `ink(x + b, y + r)` for every set pixel of `g` placed at (x, y) (bit 15 - b of row r)
// that lies inside `clip`. The one glyph blitter: graphics text into the graphics screen, the
// text screen into the composed picture, the host's notes and help over a picture.
template <typename Ink>
inline void blit(const Glyph& g, int x, int y, const machine::Rect& clip, Ink&& ink)
{
    const int r0 = clip.y0 > y ? clip.y0 - y : 0;
    const int r1 = clip.y1 - y < 16 ? clip.y1 - y : 16;
    const int b0 = clip.x0 > x ? clip.x0 - x : 0;
    const int b1 = clip.x1 - x < g.width ? clip.x1 - x : g.width;
    for (int r = r0; r < r1; ++r) {
        const unsigned bits = g.rows[r];
        if (bits == 0) {
            continue;
        }
        for (int b = b0; b < b1; ++b) {
            if (bits & (0x8000u >> b)) {
                ink(x + b, y + r);
            }
        }
    }
}

// The data behind `half` and `wide`, generated at build time from Debian's bitmap fonts.
namespace rom {
extern const std::uint16_t half_rows[256][16];
extern const std::uint8_t half_present[256 / 8];
extern const std::uint16_t wide_rows[94 * 94][16];
extern const std::uint8_t wide_present[(94 * 94 + 7) / 8];
} // namespace rom

} // namespace font
