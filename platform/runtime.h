// The runtime: the one object that owns every piece of the platform's state (the machine, the
// backend, the trace, the line reader, the graphics layer, the saved vectors, the pacing),
// with its start-up, its exit processing and the one way it ends the program for the host.
// For the platform services and for tests; not for the program.
#pragma once

#include <chrono>
#include <cstdint>

#include "host/backend.h"
#include "host/process/settings.h"
#include "host/files/trace.h"
#include "machine/machine.h"
#include "machine/vectors.h"
#include "platform/drawing.h"

namespace host {
class Recorder;
}

namespace platform {

using Clock = std::chrono::steady_clock;

struct Runtime {
    // The emulated machine; plain memory, as on the real one.
    machine::Machine machine;

    // What the program's inline drawing calls use besides the machine. These two come first,
    // in this order, so that the calls reach them without seeing the rest of the runtime
    // (platform/drawing.h). `drawing.traced` says whether `trace` is set: set it with it.
    Drawing drawing;

    // The backend chosen at start-up; null before `start`. Owned: deleted by `reset`, and
    // otherwise alive until the process is gone, since exit processing uses it last.
    host::Backend* backend = nullptr;

    // The call trace; null when none was asked for. Owned like the backend.
    host::Trace* trace = nullptr;

    // The line reader's state, shared by `gets`, `getch` and standard input.
    struct Console {
        bool swallow_lf = false; // a CR ended the last line: a LF right after it is the same end
        int read_ahead = -1;     // a key read ahead and not used yet; -1 when there is none
    } console;

    // The graphics layer's state.
    struct Graphics {
        bool registered = false;     // the built-in driver is registered
        bool cursor_before = true;   // the text cursor as it was before initgraph
        bool fkey_row_before = true; // the function-key row as it was before initgraph
        // The screen is all colour 0 and nothing has been drawn since: no text since, and no
        // line counted since `drawing.lines_until_service` was `blank_mark`. A new machine's screen
        // is, so graphics start-up writes it only when something was drawn on it before.
        bool blank = true;
        int blank_mark = lines_between_looks;
    } graphics;

    // The interrupt vectors as they were at start-up, which exit processing puts back.
    struct Vectors {
        vectors::Table originals;
        bool in_routine = false; // an interrupt routine runs: the machine does not nest them
    } vectors;

    // The drawing's pace: the rate in force (the backend's `requests.line_rate`, which the host may
    // change) and when the lines drawn so far are due.
    struct Pace {
        long rate = 0;         // lines a second; 0: flat out
        Clock::duration due{}; // when the lines paced so far are due, by the machine's clock
        int batch = lines_between_looks; // lines between two looks at the host
        // `drawing.lines_until_service` when the pace last counted from: the lines drawn
        // since are this less the count now.
        int counted_from = lines_between_looks;
    } pace;

    // PC98_RECORD's recording of the session, timed by the machine's clock; null when none.
    // Owned like the backend.
    host::Recorder* recording = nullptr;

    // When the runtime started: the machine's clock counts from here.
    Clock::time_point started{};

    // The machine's clock, in microseconds since start-up, by which a recording of the screen
    // is timed. It follows the host's time, unless `simulated` is set (a headless recording):
    // then the drawing's pace moves it on without sleeping, a `delay` by its length, and every
    // wait for a key by one second.
    struct MachineClock {
        std::int64_t us = 0;
        bool simulated = false;
    } clock;

    // The runtime before start-up: all 0 (the machine switched off, no drawing, no pace), so
    // that the compiler builds it as zeros, which take no room in the program's file and no
    // page of memory until written.
    static constexpr Runtime off()
    {
        Runtime r{};
        r.machine = machine::switched_off();
        r.drawing = Drawing{0, 0, false, false};
        r.console = Console{false, 0};
        r.graphics = Graphics{false, false, false, false, 0};
        r.pace = Pace{0, {}, 0, 0};
        return r;
    }

    // Switches the runtime on from `off`: every part as in a new runtime (Runtime{}), but the
    // machine's graphics pixels are not written (they are 0). Called by `start`.
    void switch_on();

    // Puts everything back as before `start`: the backend and the trace deleted, a fresh
    // machine, no streams or exit processing changed. For tests and fuzzers, between runs.
    void reset();
};

// The one runtime of the process.
extern Runtime runtime;

// Starts the runtime: reads the settings (a bad one ends with status 2 before anything is
// shown), opens the trace, chooses the backend, fills the vector table, sets the pace, puts
// the standard streams on the console and arranges the exit processing. Called once by the
// platform's `main`, before the program's.
void start();

// The same start with settings already parsed; for tests that run the program in-process.
void start(const host::Settings& s);

// Ends the program for the host or the runtime itself (a signal, a closed window, the end of
// input): through the C library's exit, so that exit processing runs. Never called from
// inside a backend's call.
[[noreturn]] void end_program(int status);

// Ends the program after the end of input: one line on standard error ("end of input", or
// the read error that ended the keys), status 1.
[[noreturn]] void end_of_input();

} // namespace platform
