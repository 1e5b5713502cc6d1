// printf-style formatting into a fixed buffer, for the console's `cprintf` and `printf`.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

namespace host {

// Formats into buf[0..size) as vsnprintf does and returns how many bytes were kept, without
// the NUL: what does not fit is dropped. -1 when the format cannot be used.
inline int format_bounded(char* buf, std::size_t size, const char* format, va_list args)
{
    const int wanted = std::vsnprintf(buf, size, format, args);
    if (wanted < 0) {
        return -1;
    }
    return static_cast<std::size_t>(wanted) < size ? wanted : static_cast<int>(size - 1);
}

} // namespace host
