// The standard streams on the console device, through glibc's cookie streams.
#include "platform/streams.h"

#include <cstdio>
#include <sys/types.h>

#include "platform/system.h"

namespace platform {

namespace {

ssize_t console_out(void*, const char* buf, std::size_t n)
{
    console_write(reinterpret_cast<const std::uint8_t*>(buf), n, true);
    return static_cast<ssize_t>(n);
}

ssize_t keyboard_in(void*, char* buf, std::size_t n)
{
    if (n == 0) {
        return 0;
    }
    const int key = next_key();
    if (key < 0) {
        return 0;
    }
    buf[0] = static_cast<char>(key);
    return 1;
}

// The stream's own buffer has already been dropped when this runs; the keyboard is not
// a file, so every position is the start.
int keyboard_seek(void*, off64_t* offset, int whence)
{
    if (*offset == 0 && whence == SEEK_SET) {
        trace_call("rewind stdin");
    }
    *offset = 0;
    return 0;
}

} // namespace

void put_streams_on_console()
{
    static const cookie_io_functions_t out_fns = {nullptr, console_out, nullptr, nullptr};
    static const cookie_io_functions_t in_fns = {keyboard_in, nullptr, keyboard_seek, nullptr};
    if (FILE* out = fopencookie(nullptr, "w", out_fns); out != nullptr) {
        std::setvbuf(out, nullptr, _IONBF, 0);
        stdout = out;
    }
    if (FILE* in = fopencookie(nullptr, "r", in_fns); in != nullptr) {
        stdin = in;
    }
}

} // namespace platform
