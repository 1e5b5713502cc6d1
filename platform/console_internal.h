// The console device as the platform's other parts use it: the standard streams write on it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Writes bytes on the text screen at the cursor as the console device does: '\r', '\n', '\b'
// and BEL act, other bytes are Shift-JIS text. With `translate_newlines` a '\n' is CR LF, as
// for the standard output stream; `cprintf` writes without it.
void console_write(const std::uint8_t* bytes, std::size_t n, bool translate_newlines);

} // namespace platform
