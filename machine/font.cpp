// Glyph look-up in the font ROM, with visible placeholders for codes it lacks.
#include "machine/font.h"

namespace font {

namespace {

// The outline uses bits 15 to 9, so the blank eighth column keeps neighbouring boxes apart.
constexpr std::uint16_t box_half[16] = {
    0x0000, 0x0000, 0xFE00, 0x8200, 0x8200, 0x8200, 0x8200, 0x8200,
    0x8200, 0x8200, 0x8200, 0x8200, 0x8200, 0xFE00, 0x0000, 0x0000,
};

constexpr std::uint16_t box_wide[16] = {
    0x0000, 0x7FFE, 0x4002, 0x4002, 0x4002, 0x4002, 0x4002, 0x4002,
    0x4002, 0x4002, 0x4002, 0x4002, 0x4002, 0x4002, 0x7FFE, 0x0000,
};

bool bit(const std::uint8_t* set, unsigned i)
{
    // Lowest bit first: code 0x41 (65) is bit 1 of byte 8.
    return (set[i / 8] >> (i % 8)) & 1u;
}

} // namespace

Glyph half(std::uint8_t code)
{
    if (bit(rom::half_present, code)) {
        return {rom::half_rows[code], 8};
    }
    return placeholder_half();
}

Glyph wide(std::uint16_t jis)
{
    const unsigned hi = jis >> 8;
    const unsigned lo = jis & 0xFFu;
    // Both bytes are tested before indexing: 0x2220 would otherwise give 94 - 1 = 93, the slot of
    // 0x217E.
    if (hi >= 0x21 && hi <= 0x7E && lo >= 0x21 && lo <= 0x7E) {
        // Rows of 94: 0x3021 gives 15 * 94 + 0 = 1410, and 0x7E7E the last slot, 8835.
        const unsigned i = (hi - 0x21) * 94 + (lo - 0x21);
        if (bit(rom::wide_present, i)) {
            return {rom::wide_rows[i], 16};
        }
    }
    return {box_wide, 16};
}

Glyph placeholder_half()
{
    return {box_half, 8};
}

} // namespace font
