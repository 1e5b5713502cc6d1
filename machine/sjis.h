// Shift-JIS: how a byte string splits into the characters of the text and graphics screens.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sjis {

// One character taken from the front of a Shift-JIS byte string.
//  - single byte: `wide` false, `code` the byte (ASCII range and JIS X 0201 katakana);
//  - two bytes: `wide` true, `code` the JIS X 0208 code (row + 0x20) << 8 | (cell + 0x20);
//  - invalid: a lead byte with a missing or bad trail byte, or a byte that starts nothing
//    (0x80, 0xA0, 0xF0 to 0xFF). `valid` is false, `wide` false, one byte is consumed and
//    the screens show the placeholder glyph in its place.
struct Char {
    std::uint16_t code;
    std::uint8_t length; // bytes consumed: 1 or 2
    bool wide;
    bool valid;
};

constexpr bool is_lead(std::uint8_t b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

constexpr bool is_trail(std::uint8_t b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// Decodes the character at the front of p[0..n); n must be at least 1.
Char decode(const std::uint8_t* p, std::size_t n);

// The JIS X 0208 code of a valid two-byte Shift-JIS character.
std::uint16_t to_jis(std::uint8_t lead, std::uint8_t trail);

} // namespace sjis
