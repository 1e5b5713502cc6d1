// Text from outside (settings, file and display names) made fit for one line of a message.
#include "host/text/shown.h"

namespace host {

namespace {

// The length of the well-formed UTF-8 sequence at the front of `p` (shortest form, no
// surrogates, at most U+10FFFF); 0 when there is none.
std::size_t utf8_length(const unsigned char* p)
{
    // By the lead byte: the sequence's length, the least code it may carry, its own bits.
    static constexpr struct {
        unsigned char first;
        unsigned char last;
        std::size_t length;
        unsigned long min;
        unsigned char bits;
    } leads[] = {
        {0xC2, 0xDF, 2, 0x80, 0x1F}, {0xE0, 0xEF, 3, 0x800, 0x0F}, {0xF0, 0xF4, 4, 0x10000, 0x07}};
    std::size_t n = 0;
    unsigned long min = 0;
    unsigned long c = 0;
    for (const auto& l : leads) {
        if (p[0] >= l.first && p[0] <= l.last) {
            n = l.length;
            min = l.min;
            c = p[0] & l.bits;
        }
    }
    if (n == 0) {
        return 0;
    }
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0; // also the terminating NUL
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return n;
}

} // namespace

// A value as it can be shown within one line of a message: control characters (C0, DEL and
// C1) and bytes that are not UTF-8 as escapes (\n, \t, \r, \xff), all else as it is.
std::string shown(const char* value)
{
    static const char hex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(value);
    std::string out;
    while (*p != 0) {
        std::size_t n = *p < 0x80 ? 1 : utf8_length(p);
        const bool c1 = n == 2 && p[0] == 0xC2 && p[1] < 0xA0;
        if (n == 1 && *p >= 0x20 && *p != 0x7F) {
            out += static_cast<char>(*p);
        } else if (n > 1 && !c1) {
            out.append(reinterpret_cast<const char*>(p), n);
        } else {
            n = n == 0 ? 1 : n;
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char b = p[i];
                if (b == '\n') {
                    out += "\\n";
                } else if (b == '\t') {
                    out += "\\t";
                } else if (b == '\r') {
                    out += "\\r";
                } else {
                    out += "\\x";
                    out += hex[b >> 4];
                    out += hex[b & 15];
                }
            }
        }
        p += n;
    }
    return out;
}

std::string shown(const std::string& value)
{
    return shown(value.c_str());
}

} // namespace host
