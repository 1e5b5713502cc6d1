// Fuzz target: any key bytes into the console's line reader and the key reader after it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/harness.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t n)
{
    fuzz::KeyBackend& keys = fuzz::begin(data, n);
    const machine::Machine& m = platform::runtime.machine;
    // As many replies as the keys make. One more line follows, typed by the backend, so that
    // a CR at the very end leaves no LF folding behind for the next input.
    bool more = true;
    while (more) {
        more = keys.typing();
        char inp[50];
        gets(inp);
        const std::size_t len = std::strlen(inp);
        if (len > 49 || std::memchr(inp, '\r', len) != nullptr ||
            std::memchr(inp, '\n', len) != nullptr) {
            std::abort();
        }
        if (m.text.cursor_row < 0 || m.text.cursor_row > tvram::last_row(m.text) ||
            m.text.cursor_col < 0 || m.text.cursor_col >= tvram::columns) {
            std::abort();
        }
    }
    if (getch() != '\n') {
        std::abort();
    }
    return 0;
}
