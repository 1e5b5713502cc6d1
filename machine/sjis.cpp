// Shift-JIS decoding into JIS codes.
#include "machine/sjis.h"

namespace sjis {

std::uint16_t to_jis(std::uint8_t lead, std::uint8_t trail)
{
    // Each lead byte covers two JIS rows: trail bytes 0x40-0x9E the odd row, 0x9F-0xFC the even.
    unsigned row2 = lead <= 0x9F ? lead - 0x81u : lead - 0xC1u; // (row - 1) / 2
    unsigned hi = 0;
    unsigned lo = 0;
    if (trail >= 0x9F) {
        hi = 2 * row2 + 2;
        lo = trail - 0x9Fu + 1;
    } else {
        hi = 2 * row2 + 1;
        lo = trail - (trail >= 0x80 ? 0x41u : 0x40u) + 1;
    }
    return static_cast<std::uint16_t>(((hi + 0x20) << 8) | (lo + 0x20));
}

Char decode(const std::uint8_t* p, std::size_t n)
{
    const std::uint8_t b = p[0];
    if (is_lead(b)) {
        if (n >= 2 && is_trail(p[1])) {
            return {to_jis(b, p[1]), 2, true, true};
        }
        return {b, 1, false, false};
    }
    if (b == 0x80 || b == 0xA0 || b >= 0xF0) {
        return {b, 1, false, false};
    }
    return {b, 1, false, true};
}

} // namespace sjis
