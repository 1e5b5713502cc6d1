// The console services of the runtime: the text screen, the reply line and the runtime's
// decimal conversion.
//
// The runtime also puts the standard streams on the console before `main` runs: what the
// program prints with `printf` appears on the text screen, each BEL sounds the beeper once,
// and output is unbuffered. Standard input's `rewind` drops what the stream holds unread;
// keys in the keyboard buffer are not the stream's.
#pragma once

// The C library's declarations come first, so that the two names this header takes over
// below (`gets` and `atol`) are never the C library's in the program.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "host/process/compiler.h"

// Clears the text screen and puts the cursor at its top-left corner.
void clrscr();

// Formats like printf and writes the result at the cursor, each two-byte Shift-JIS character
// as one full-width character of two columns; the cursor is left after it. At most 511 bytes
// of output; the rest is dropped. Returns the number of bytes written.
int cprintf(const char* format, ...) EDAMARU_PRINTF(1, 2);

namespace console {

// Reads one edited line into buf[0..size), at most size - 1 bytes and a NUL. See `gets`.
char* read_line(char* buf, std::size_t size);

// The bounded `gets`: the bound is the size of the array passed; a pointer does not build.
template <std::size_t N>
char* read_reply(char (&buf)[N])
{
    static_assert(N >= 1, "gets needs room for the terminating NUL");
    return read_line(buf, N);
}

// The runtime's decimal conversion, with the machine's 32-bit long: skips leading spaces,
// tabs, line feeds, vertical tabs, form feeds and carriage returns, takes one optional sign
// and then ASCII digits; no digits give 0; overflow wraps modulo 2^32.
std::int32_t to_long(const char* text);

} // namespace console

// Reads one line from the keyboard into `buf`, an array, without its line end,
// NUL-terminated. Typed characters echo at the cursor; Backspace deletes the last character
// (a full-width one whole); Return (CR or LF; CR LF counts once) ends the line. The line never
// outgrows the array: keys that would not fit are refused with a beep. At the end of input
// the program ends ("edamaru: end of input" on standard error, status 1).
//
// The C library's `gets` has no bound and, where it is declared (musl declares it), a plain
// function would win over any overload of ours; so the name itself is the runtime's.
#define gets(buf) ::console::read_reply(buf)

// The runtime's `atol` (see `console::to_long`), not the C library's (64-bit here, and
// undefined on overflow), whatever the argument's constness.
#define atol(text) ::console::to_long(text)

namespace console {
// Checked when the program is compiled: its `gets` takes only arrays (the C library's takes
// any pointer), and its `atol` gives the machine's 32-bit value (the C library's a `long`).
template <typename T>
concept reads_into_pointer = requires(T p)
{
    gets(p);
};
static_assert(!reads_into_pointer<char*>, "gets must be the runtime's bounded one");
static_assert(std::is_same_v<decltype(atol(static_cast<const char*>(nullptr))), std::int32_t>,
              "atol must be the runtime's 32-bit one");
} // namespace console
