// The C-library seams of the runtime: the program's standard streams on the console, and the
// exit processing run by the program's own `exit`, whatever the C library is.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::libc {

// The console device as the standard streams see it.
struct Console {
    // Bytes the program wrote to standard output (unbuffered: each call as it comes).
    void (*write)(const std::uint8_t* bytes, std::size_t n);
    // The next key for standard input; -1 at the end of input.
    int (*read_key)();
    // The program rewound standard input: whatever the console holds read ahead is dropped.
    void (*rewound)();
};

// Makes the program's `printf` write to `console.write` and its `rewind(stdin)` reach
// `console.rewound` (and, where the C library lets standard input be replaced, its reads
// come from `console.read_key`). Called once by the runtime's start-up, before `main`.
void put_standard_streams_on(const Console& console);

// Makes every `exit` (the program's own, and the runtime's) run `processing` with the
// status passed, before the process ends. Called once by the runtime's start-up.
void run_at_exit(void (*processing)(int status));

} // namespace host::libc
