// What the platform services share: the one machine, the host backend, the call trace, the
// safe points and the runtime's start-up and exit processing. Not for the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/backend.h"
#include "host/settings.h"
#include "host/trace.h"
#include "machine/machine.h"

namespace platform {

// The emulated machine; plain memory, as on the real one.
extern machine::Machine the_machine;

// The backend chosen at start-up. Null before `start`.
extern host::Backend* backend;

// The call trace; null when PC98_TRACE is not set.
extern host::Trace* trace;

// Lines left until the next safe-point service. Every graphics call is a safe point: `line`
// counts one down, the others none; at zero or below `service` looks at the host. One
// decrement and a branch per call.
extern int calls_to_service;

// Pumps the host, waiting up to `timeout_ms` (-1: until something comes), ends the program
// when its window was closed, and raises the interrupts it requested (the STOP key). Called
// by every wait and by `service`.
void look_at_host(int timeout_ms);

// Looks at the host, keeps the drawing's pace and presents. Called by safe points when due, and at once by the one-time
// graphics calls (start-up, closegraph).
[[gnu::cold]] void service();

inline void safe_point(int lines = 1)
{
    calls_to_service -= lines;
    if (calls_to_service <= 0) {
        service();
    }
}

// Starts the runtime: reads the settings (a bad one ends with status 2 before anything is
// shown), chooses the backend, opens the trace, fills the interrupt vector table, sets the
// drawing's pace, puts the standard streams on the console and arranges the exit processing
// (which also puts vectors 00h, 04h, 05h and 06h back). Called once, before `main`.
void start();

// The same start with settings already parsed; for tests that run the program in-process.
void start(const host::Settings& s);

// Shows what is pending and waits for a key; -1 at the end of input. Called by `gets` and
// `getch`, which call `about_to_wait` first.
int next_key();
void about_to_wait();

// One trace line: a word, then numbers; or a word and hex bytes. Only when tracing.
void trace_words(const char* word, const long* numbers, std::size_t n);
void trace_hex(const char* word, const std::uint8_t* bytes, std::size_t n);

inline void trace_call(const char* word)
{
    if (trace != nullptr) {
        trace_words(word, nullptr, 0);
    }
}

template <typename... Ints>
inline void trace_call(const char* word, Ints... values)
{
    if (trace != nullptr) {
        const long numbers[] = {static_cast<long>(values)...};
        trace_words(word, numbers, sizeof...(values));
    }
}

// Ends the program after the end of input: one line on standard error ("end of input", or
// the read error that ended the keys), status 1.
[[noreturn]] void end_of_input();

} // namespace platform
