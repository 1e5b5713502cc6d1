// The standard streams on the console, as the runtime sets them up before `main`.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Replaces `stdin` and `stdout` by streams on the console device: standard output, unbuffered,
// writes on the text screen (line feeds as CR LF, BEL to the beeper); standard input reads
// keys, and `rewind(stdin)` is traced. Standard error stays the host's own.
void put_streams_on_console();

// Writes bytes on the text screen at the cursor as the console device does: '\r', '\n', '\b'
// and BEL act, other bytes are Shift-JIS text. With `translate_newlines` a '\n' is CR LF, as
// for the standard output stream; `cprintf` writes without it.
void console_write(const std::uint8_t* bytes, std::size_t n, bool translate_newlines);

// The next key as the console takes it: a LF right after a CR that ended a line is dropped,
// since CR LF is one line end. -1 at the end of input. Called by `getch`.
int console_key();

} // namespace platform
