// Characters between the machine's JIS X 0208 / Shift-JIS and Unicode, from tables generated
// at build time (tools/unicodegen): no converter is loaded at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/text/utf8.h" // put_utf8, get_utf8

namespace unicode {

// The character of a JIS X 0208 code ((row + 0x20) << 8 | (cell + 0x20), as sjis::decode
// gives it); 0 for a code that has none.
char32_t unicode_of_jis(std::uint16_t jis);

// The Shift-JIS of a character: one byte (below 0x100: the half-width katakana, and the yen
// sign and overline at 0x5C and 0x7E), or two as lead << 8 | trail; 0 for one Shift-JIS
// lacks. Characters below 0x80 are not in the table (0): ASCII is the caller's.
std::uint16_t sjis_of_unicode(char32_t u);

} // namespace unicode
