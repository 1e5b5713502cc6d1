// Text from outside (settings, file and display names) made fit for one line of a message.
#include "host/text/shown.h"

#include <cstring>

#include "host/text/utf8.h"

namespace host {

// A value as it can be shown within one line of a message: control characters (C0, DEL and
// C1) and bytes that are not UTF-8 as escapes (\n, \t, \r, \xff), all else as it is.
std::string shown(const char* value)
{
    static const char hex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(value);
    const unsigned char* const end = p + std::strlen(value);
    std::string out;
    while (*p != 0) {
        char32_t u = 0;
        std::size_t n = unicode::get_utf8(p, static_cast<std::size_t>(end - p), u);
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
