// What the program's inline drawing calls reach of the runtime, and nothing more: the machine
// they draw on, the drawing colour, the count of lines to the next look at the host and
// whether the calls are traced. The rest of the runtime, the backend and the trace stay out of
// the program's unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "host/process/compiler.h"
#include "machine/machine.h"

namespace platform {

// How many lines are drawn between two looks at the host when drawing flat out.
constexpr int lines_between_looks = 4096;

// The runtime's drawing part, right after its machine (platform/runtime.h).
struct Drawing {
    // Lines left to draw until the next look at the host. Every graphics call is a safe
    // point: `line` counts one down, the others none; at zero or below the service runs.
    int lines_until_service = lines_between_looks;
    std::uint8_t colour = 15; // the drawing colour as stored (already masked)
    bool ready = false;       // between a successful initgraph and closegraph
    bool traced = false;      // the runtime has a trace: the calls write their lines to it
};

// Whether a drawing call goes the plain way, started and not traced: the two flags side by
// side in one load and one compare, where each alone would take its own branch on every call.
inline bool plain(const Drawing& d)
{
    static_assert(offsetof(Drawing, traced) == offsetof(Drawing, ready) + 1,
                  "ready and traced are read together");
    static_assert(sizeof(bool) == 1, "ready and traced are one byte each");
    const bool plain_flags[2] = {true, false};
    std::uint16_t want = 0;
    std::memcpy(&want, plain_flags, sizeof want);
    std::uint16_t flags = 0;
    std::memcpy(&flags, reinterpret_cast<const unsigned char*>(&d) + offsetof(Drawing, ready),
                sizeof flags);
    return flags == want;
}

struct Runtime;
extern Runtime runtime;

// The one runtime's machine and drawing part, reached without the runtime's definition, at
// addresses the compiler knows: the machine is the runtime's first member (which shares the
// runtime's address), the drawing part its second, right after the machine (runtime.cpp
// checks both).
inline machine::Machine& the_machine()
{
    return *reinterpret_cast<machine::Machine*>(&runtime);
}

inline Drawing& drawing()
{
    return *std::launder(reinterpret_cast<Drawing*>(&the_machine() + 1));
}

// Looks at the host (input, requests, interrupts), keeps the drawing's pace, holds a paused
// drawing and presents. Called by `safe_point` when due, and at once by the one-time graphics
// calls (start-up, closegraph).
EDAMARU_COLD void service();

// Raises the interrupts the host has requested (the STOP key: vector 06h). Called right after
// every `pump` (at safe points during drawing and in every wait), and by every drawing call
// that finds STOP's request line set. A routine that returns lets the interrupted work go on;
// while one runs, further requests wait for it to end.
EDAMARU_COLD void take_interrupts();

// Every graphics call is a safe point: it counts the `lines` it draws (1 for `line`, 0 for
// the others) and, when as many as the batch are drawn, runs the service. STOP's request line
// is looked at on every call, so that a press the host has reported (its signal handler sets
// the line at once) is taken before the next line, even between two looks at the host. One
// subtraction and two loads with their branches a call.
inline void safe_point(int lines)
{
    Drawing& d = drawing();
    d.lines_until_service -= lines;
    if (d.lines_until_service <= 0) {
        service();
    }
    if (machine::stop_pending(the_machine())) {
        take_interrupts();
    }
}

} // namespace platform
