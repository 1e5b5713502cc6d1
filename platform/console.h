// The console services of the runtime: the text screen, the reply line, and the standard
// streams, which the runtime puts on the console before `main` runs.
//
// Standard output is the console device: what the program prints with `printf` appears on the
// text screen, each BEL sounds the beeper once, and output is unbuffered. Standard input's
// `rewind` drops what the stream holds unread; keys in the keyboard buffer are not the stream's.
#pragma once

#include <cstddef>
#include <cstdint>

// Clears the text screen and puts the cursor at its top-left corner.
void clrscr();

// Formats like printf and writes the result at the cursor, each two-byte Shift-JIS character
// as one full-width character of two columns; the cursor is left after it. At most 511 bytes
// of output; the rest is dropped. Returns the number of bytes written.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace console {
// Reads one edited line into buf[0..size), at most size - 1 bytes and a NUL. See `gets`.
char* read_line(char* buf, std::size_t size);
} // namespace console

// Reads one line from the keyboard into `buf`, without its line end, NUL-terminated.
// Typed characters echo at the cursor; Backspace deletes the last character (a full-width
// one whole); Return (CR or LF; CR LF counts once) ends the line. The line never outgrows
// the buffer: keys that would not fit are refused with a beep. At the end of input the
// program ends ("edamaru: end of input" on standard error, status 1).
template <std::size_t N>
char* gets(char (&buf)[N])
{
    static_assert(N >= 1, "gets needs room for the terminating NUL");
    return console::read_line(buf, N);
}

// The runtime's decimal conversion, with the machine's 32-bit long: skips leading spaces,
// tabs, line feeds, vertical tabs, form feeds and carriage returns, takes one optional sign
// and then ASCII digits; no digits give 0; overflow wraps modulo 2^32. This overload takes
// a plain `char*`, so a call with a reply buffer picks it over the C library's own `atol`
// (64-bit here, and undefined on overflow).
std::int32_t atol(char* text);
