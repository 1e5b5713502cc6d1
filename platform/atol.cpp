// The runtime's decimal conversion, with the machine's 32-bit long.
#include "platform/console.h"

std::int32_t console::to_long(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    std::uint32_t v = 0;
    while (*p >= '0' && *p <= '9') {
        // Unsigned arithmetic keeps overflow defined: 4294967297 ends as 1.
        v = v * 10u + static_cast<std::uint32_t>(*p - '0');
        ++p;
    }
    if (negative) {
        // Negating while still unsigned also covers -2147483648: 0x80000000 negates to itself and
        // converts to the lowest 32-bit value.
        v = 0u - v;
    }
    return static_cast<std::int32_t>(v);
}
