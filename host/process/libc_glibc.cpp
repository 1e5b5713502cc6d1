// The C-library seams on glibc: cookie streams as stdin and stdout, and `on_exit`, which
// hands the exit status to the exit processing.
#include "host/process/libc.h"

#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

namespace host::libc {

namespace {

Console console_device{};
void (*exit_processing)(int) = nullptr;

ssize_t console_out(void*, const char* buf, std::size_t n)
{
    console_device.write(reinterpret_cast<const std::uint8_t*>(buf), n);
    return static_cast<ssize_t>(n);
}

ssize_t keyboard_in(void*, char* buf, std::size_t n)
{
    if (n == 0) {
        return 0;
    }
    const int key = console_device.read_key();
    if (key < 0) {
        return 0;
    }
    buf[0] = static_cast<char>(key);
    return 1;
}

// `rewind` has dropped the stream's own buffer when this runs; the keyboard is not a file,
// so every position is the start.
int keyboard_seek(void*, off64_t* offset, int whence)
{
    if (*offset == 0 && whence == SEEK_SET) {
        console_device.rewound();
    }
    *offset = 0;
    return 0;
}

void run_exit_processing(int status, void*)
{
    exit_processing(status);
}

} // namespace

void put_standard_streams_on(const Console& console)
{
    console_device = console;
    static const cookie_io_functions_t out_fns = {nullptr, console_out, nullptr, nullptr};
    static const cookie_io_functions_t in_fns = {keyboard_in, nullptr, keyboard_seek, nullptr};
    // glibc lets the standard streams be replaced: the program's own stdio calls then reach
    // the console without any change to them.
    if (FILE* out = fopencookie(nullptr, "w", out_fns); out != nullptr) {
        std::setvbuf(out, nullptr, _IONBF, 0);
        stdout = out;
    }
    if (FILE* in = fopencookie(nullptr, "r", in_fns); in != nullptr) {
        stdin = in;
    }
}

void run_at_exit(void (*processing)(int status))
{
    exit_processing = processing;
    ::on_exit(run_exit_processing, nullptr);
}

} // namespace host::libc
