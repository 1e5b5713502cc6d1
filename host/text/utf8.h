// UTF-8 by hand, the one encoder and decoder of the program and of its build's tools.
#pragma once

#include <cstddef>
#include <cstdint>

namespace unicode {

// The length of the sequence that the byte `lead` begins: 1 for ASCII, 2 to 4 for the lead
// bytes of well-formed sequences (C2 to F4); 0 for a byte that begins none.
constexpr std::size_t utf8_length(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    return lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
}

// The length of the well-formed UTF-8 sequence at the front of the `n` bytes at `p`, with its
// character in `u`; 0 when there is none there: a byte that begins none, a continuation byte
// missing or cut short by the end (a NUL included), an overlong form, a surrogate, a value past
// U+10FFFF.
constexpr std::size_t get_utf8(const unsigned char* p, std::size_t n, char32_t& u)
{
    const std::size_t len = n == 0 ? 0 : utf8_length(p[0]);
    if (len == 0 || len > n) {
        return 0;
    }
    char32_t c = p[0] & (0x7Fu >> len);
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        c = c << 6 | (p[i] & 0x3Fu);
    }
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    u = c;
    return len;
}

// Writes the UTF-8 of `u` (at most 4 bytes) to `out` and returns how many.
constexpr std::size_t put_utf8(char32_t u, char* out)
{
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (u >> 12));
        out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (u & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (u >> 18));
    out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (u & 0x3F));
    return 4;
}

} // namespace unicode
