// Lookups in the generated character tables.
#include "host/text/unicode.h"

#include <algorithm>

namespace unicode_tables {
extern const std::uint16_t jis_to_unicode[94 * 94];
extern const std::size_t sjis_count;
// Ascending, as the binary search needs; `sjis_code` holds the matching code at the same index.
extern const char32_t sjis_unicode[];
extern const std::uint16_t sjis_code[];
} // namespace unicode_tables

namespace unicode {

char32_t unicode_of_jis(std::uint16_t jis)
{
    // A byte below 0x21 wraps to a huge unsigned value, so the one upper check rejects both ends;
    // 0x2221 gives row 1, cell 0, entry 94.
    const unsigned row = (jis >> 8) - 0x21u;
    const unsigned cell = (jis & 0xFFu) - 0x21u;
    if (row >= 94 || cell >= 94) {
        return 0;
    }
    return unicode_tables::jis_to_unicode[row * 94 + cell];
}

std::uint16_t sjis_of_unicode(char32_t u)
{
    const char32_t* begin = unicode_tables::sjis_unicode;
    const char32_t* end = begin + unicode_tables::sjis_count;
    const char32_t* it = std::lower_bound(begin, end, u);
    // A character not in the table lands on the next larger one, or on the end.
    if (it == end || *it != u) {
        return 0;
    }
    return unicode_tables::sjis_code[it - begin];
}

} // namespace unicode
