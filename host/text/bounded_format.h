// printf-style formatting into a fixed buffer, for the console's `cprintf` and `printf`.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace host {

// The text `cprintf` and the program's `printf` write: at most 511 bytes; what does not fit
// is dropped.
struct BoundedText {
    char bytes[512];
    int kept; // bytes kept, without the NUL; -1 when the format cannot be used
};

// Formats as vsnprintf does into a BoundedText.
inline BoundedText format_bounded(const char* format, va_list args)
{
    BoundedText text;
    const int wanted = std::vsnprintf(text.bytes, sizeof text.bytes, format, args);
    if (wanted < 0) {
        text.kept = -1;
    } else {
        text.kept = static_cast<std::size_t>(wanted) < sizeof text.bytes
                        ? wanted
                        : static_cast<int>(sizeof text.bytes - 1);
    }
    return text;
}

} // namespace host
