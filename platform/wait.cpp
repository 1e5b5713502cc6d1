// Every wait of the platform and the safe-point service, over one look at the host.
#include "platform/wait.h"

#include <algorithm>
#include <climits>

#include "platform/interrupts_internal.h"
#include "platform/recording.h"

namespace platform {

namespace {

// Acts on what the host asked for during its last `pump`, now that the pump has returned:
// an end (a signal, a closed window) ends the program; a STOP press raises interrupt 06h.
void act_on_requests()
{
    machine::Machine& m = runtime.machine;
    if (m.end_signal != 0) {
        end_program(128 + m.end_signal);
    }
    if (m.quit) {
        // The window was closed: the program ends as after "no" at the question.
        end_program(1);
    }
    take_interrupts();
}

// Shows what is pending, lets the host move its input into the machine (waiting up to
// `timeout_ms`; -1: until something comes; 0: only a look) and acts on its requests.
void look_at_host(int timeout_ms)
{
    if (timeout_ms != 0) {
        record_screen(false);
        runtime.backend->present(runtime.machine);
    }
    runtime.backend->pump(runtime.machine, timeout_ms);
    act_on_requests();
}

// Takes the rate the machine's pace is set to now (the host may change it at any time), with
// a new batch until the next look.
void follow_rate()
{
    Runtime::Pace& p = runtime.pace;
    const long rate = std::max(runtime.machine.line_rate, 0L);
    if (rate != p.rate) {
        p.rate = rate;
        // Flat out with a counted recording clock: batches of its pace, for its frames.
        p.batch = batch_for(rate > 0 ? rate : recording_rate());
        p.due = Clock::now();
        runtime.lines_until_service = p.batch;
    }
}

// Sleeps until the `lines` just drawn are due at the pace in force. Time spent waiting for
// keys earns no credit.
void pace(int lines)
{
    Runtime::Pace& p = runtime.pace;
    if (p.rate <= 0 || lines <= 0) {
        return;
    }
    const auto now = Clock::now();
    if (p.due < now) {
        p.due = now;
    }
    p.due += std::chrono::nanoseconds(static_cast<long long>(lines) * 1'000'000'000LL / p.rate);
    wait_until(p.due);
}

} // namespace

void service()
{
    const int drawn = runtime.pace.batch - runtime.lines_until_service;
    runtime.lines_until_service = runtime.pace.batch;
    record_lines(drawn);
    record_screen(false);
    look_at_host(0);
    // A paused drawing is held here, between two lines, until the host resumes it; the host
    // stays responsive and the STOP key still works.
    while (runtime.machine.paused && runtime.graphics.ready) {
        look_at_host(-1);
        runtime.pace.due = Clock::now();
    }
    pace(drawn);
    follow_rate();
    runtime.backend->present(runtime.machine);
}

void about_to_wait()
{
    record_screen(true);
    record_key_wait();
    runtime.backend->waiting(runtime.machine);
    if (runtime.trace != nullptr) {
        runtime.trace->flush();
    }
}

int next_key()
{
    Runtime::Console& c = runtime.console;
    if (c.read_ahead >= 0) {
        const int k = c.read_ahead;
        c.read_ahead = -1;
        return k;
    }
    machine::Machine& m = runtime.machine;
    for (;;) {
        if (keybuf::empty(m.keys)) {
            if (m.keys_closed) {
                return -1;
            }
            look_at_host(-1);
            continue;
        }
        const int k = keybuf::pop(m.keys);
        const bool after_cr = c.swallow_lf;
        c.swallow_lf = false;
        if (!(after_cr && k == '\n')) {
            return k;
        }
    }
}

void wait_until(Clock::time_point deadline)
{
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return;
        }
        // Rounded up, so that the last fraction of a millisecond is slept too, not spun.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        look_at_host(static_cast<int>(std::min<long long>(ms, INT_MAX)));
    }
}

} // namespace platform
