// The C-library seams for any C library (musl, the WebAssembly build's): the linker wraps the
// three C-library calls through which the program reaches the console and the exit
// (`-Wl,--wrap=printf,--wrap=rewind,--wrap=exit`), and `atexit` runs the exit processing
// with the status that the wrapped `exit` noted.
//
// The C library's standard streams stay its own here (they cannot be replaced everywhere):
// the program writes to standard output only with `printf` and touches standard input only
// with `rewind`, and both are the console's. Reading standard input directly would read the
// process's file descriptor 0, not the keyboard.
#include "host/process/libc.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host/text/bounded_format.h"

extern "C" {
int __real_printf(const char* format, ...);
void __real_rewind(FILE* stream);
[[noreturn]] void __real_exit(int status);
}

namespace host::libc {

namespace {

Console console_device{};
void (*exit_processing)(int) = nullptr;
int exit_status = 0;
bool console_ready = false;

void run_exit_processing()
{
    exit_processing(exit_status);
}

} // namespace

void put_standard_streams_on(const Console& console)
{
    console_device = console;
    console_ready = true;
}

void run_at_exit(void (*processing)(int status))
{
    exit_processing = processing;
    std::atexit(run_exit_processing);
}

} // namespace host::libc

using host::libc::console_device;

extern "C" {

// The program's `printf`: formatted into a bounded buffer (the rest is dropped, as with
// `cprintf`) and written on the console.
int __wrap_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const host::BoundedText text = host::format_bounded(format, args);
    va_end(args);
    if (text.kept < 0) {
        return text.kept;
    }
    const auto n = static_cast<std::size_t>(text.kept);
    if (!host::libc::console_ready) {
        return static_cast<int>(std::fwrite(text.bytes, 1, n, stdout));
    }
    console_device.write(reinterpret_cast<const std::uint8_t*>(text.bytes), n);
    return static_cast<int>(n);
}

void __wrap_rewind(FILE* stream)
{
    if (stream == stdin && host::libc::console_ready) {
        console_device.rewound();
    }
    __real_rewind(stream);
}

void __wrap_exit(int status)
{
    host::libc::exit_status = status;
    __real_exit(status);
}

} // extern "C"
