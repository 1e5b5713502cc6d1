// The runtime: start-up before the program's `main`, the exit processing that runs on every way
// out, and the one way the platform ends the program for the host.
#include "platform/runtime.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "host/process/display_choice.h"
#include "host/process/libc.h"
#include "host/process/streams.h"
#include "platform/console_internal.h"
#include "platform/interrupts_internal.h"
#include "platform/recording.h"
#include "platform/trace.h"
#include "platform/wait.h"

namespace platform {

// Built by the compiler, not by code at start-up: the runtime exists before any constructor
// runs, all 0 (in .bss), and `start` switches it on and fills it in.
constinit Runtime runtime = Runtime::off();

namespace {

// Runs from the C library's exit, so that the program's own `exit` goes through it too.
void exit_processing(int status)
{
    Runtime& rt = runtime;
    finish_recording(); // the screen as it was last shown, before the graphics go off
    trace_call("exit", status);
    restore_vectors();
    rt.machine.graphics.display_on = false;
    gvram::touch_all(rt.machine.graphics);
    if (rt.backend != nullptr) {
        rt.backend->close(rt.machine);
    }
    if (rt.trace != nullptr) {
        rt.trace->close();
    }
    // The backend and the trace live until the process is gone: destructors of other static
    // objects may still run after this, so nothing here is destroyed.
}

// The window when one is asked for or, unset, when there is a display and the keys are not
// piped in; headless otherwise. `window` tells which it is.
std::unique_ptr<host::Backend> choose_backend(const host::Settings& s, bool& window)
{
    window = false;
    const host::Display display = host::resolve_display(s.display, 0); // 0: standard input
    if (display == host::Display::headless) {
        return host::make_headless(s);
    }
    std::string why;
    if (auto w = host::make_window(s, why)) {
        window = true;
        return w;
    }
    if (display == host::Display::window) {
        return host::make_no_display(why);
    }
    std::fprintf(stderr, "edamaru: no display (%s); running headless\n", why.c_str());
    return host::make_headless(s);
}

void write_stdout(const std::uint8_t* bytes, std::size_t n)
{
    console_write(bytes, n, true);
}

void rewound_stdin()
{
    trace_call("rewind stdin");
}

} // namespace

void Runtime::switch_on()
{
    machine::switch_on(machine);
    backend = nullptr;
    trace = nullptr;
    drawing = Drawing{};
    console = Console{};
    graphics = Graphics{};
    vectors = Vectors{};
    pace = Pace{};
    clock = MachineClock{};
    started = Clock::now();
}

void Runtime::reset()
{
    delete backend;
    delete trace;
    machine.graphics.px.fill(0);
    switch_on();
    drop_recording();
}

void start(const host::Settings& s)
{
    Runtime& rt = runtime;
    static_assert(std::is_standard_layout_v<Runtime> && offsetof(Runtime, machine) == 0 &&
                      offsetof(Runtime, drawing) == sizeof(machine::Machine),
                  "the program's drawing calls find the machine and the drawing part here");
    rt.switch_on();
    host::open_closed_standard_streams();
    rt.machine.mode = s.colours;
    machine::touch_all(rt.machine);
    if (!s.trace.empty()) {
        std::string error;
        auto t = std::make_unique<host::Trace>();
        if (t->open(s.trace, error)) {
            rt.trace = t.release();
            rt.drawing.traced = true;
        } else {
            std::fprintf(stderr, "%s; no trace\n", error.c_str());
        }
    }
    bool window = false;
    rt.backend = choose_backend(s, window).release();
    reset_vectors();
    // The pace in force follows the machine's from the first service on (graphics start-up).
    // The window shows the tree growing, and a headless recording is timed as if it were
    // drawn so, without sleeping; headless otherwise draws flat out unless told.
    const bool recorded_headless = !s.record.empty() && !window;
    rt.backend->requests.line_rate =
        window || recorded_headless ? host::shown_pace(s) : s.line_rate;
    if (recorded_headless) {
        rt.clock.simulated = true;
    }
    start_recording(s);
    host::libc::put_standard_streams_on({write_stdout, next_key, rewound_stdin});
    host::libc::run_at_exit(exit_processing);
}

void start()
{
    host::Settings s;
    std::string error;
    if (!host::parse_settings([](const char* name) -> const char* { return std::getenv(name); }, s,
                              error)) {
        host::say_refusal(error + "\n");
        std::_Exit(2);
    }
    start(s);
}

void end_program(int status)
{
    std::exit(status);
}

void end_of_input()
{
    runtime.backend->flush_mirror(runtime.machine);
    if (const int err = runtime.backend->requests.keys_error; err != 0) {
        std::fprintf(stderr, "edamaru: cannot read standard input: %s\n", std::strerror(err));
    } else {
        std::fprintf(stderr, "edamaru: end of input\n");
    }
    end_program(1);
}

} // namespace platform
