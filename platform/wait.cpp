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
    const host::Requests& r = runtime.backend->requests;
    if (r.end_signal != 0) {
        end_program(128 + r.end_signal);
    }
    if (r.quit) {
        // The window was closed: the program ends as after "no" at the question.
        end_program(1);
    }
    take_interrupts();
}

// Moves the machine's clock on to the host's time, unless the clock is simulated.
void follow_host_time()
{
    Runtime::MachineClock& c = runtime.clock;
    if (!c.simulated) {
        c.us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - runtime.started)
                   .count();
    }
}

// Moves a simulated clock on by `d`; a clock that follows the host's time moves by itself.
void simulate(Clock::duration d)
{
    Runtime::MachineClock& c = runtime.clock;
    if (c.simulated) {
        c.us += std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    }
}

// Shows what is pending, lets the host move its input into the machine (waiting up to
// `timeout_ms`; -1: until something comes; 0: only a look) and acts on its requests.
void look_at_host(int timeout_ms)
{
    follow_host_time();
    if (timeout_ms != 0) {
        present();
    }
    runtime.backend->pump(runtime.machine, timeout_ms);
    act_on_requests();
}

// Waits until `deadline` without spinning, the host responsive meanwhile.
void sleep_until(Clock::time_point deadline)
{
    simulate(deadline - Clock::now());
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

// The batch of lines between two looks at the host at `rate` lines a second: a hundredth of
// a second's worth, so that the tree grows smoothly and the host is never kept waiting.
int batch_for(long rate)
{
    return rate > 0 ? static_cast<int>(std::clamp(rate / 100, 1L, long{lines_between_looks}))
                    : lines_between_looks;
}

// The machine's clock now, to the nanosecond where it follows the host's time.
Clock::duration machine_time()
{
    if (runtime.clock.simulated) {
        return std::chrono::microseconds(runtime.clock.us);
    }
    follow_host_time();
    return Clock::now() - runtime.started;
}

// Counts the lines to the next look at the host from `batch` anew. A screen known to be blank
// stays known so only if no line was counted since it was.
void restart_line_count(int batch)
{
    Runtime::Graphics& g = runtime.graphics;
    g.blank = g.blank && g.blank_mark == runtime.drawing.lines_until_service;
    runtime.drawing.lines_until_service = batch;
    g.blank_mark = batch;
    runtime.pace.counted_from = batch;
}

// The drawing goes on from now at the rate the host has set (which it may change at any time),
// whatever came before: a wait for a key, a pause, flat out. Its lines are due from now, and
// only those drawn from now; a new rate starts its batch now.
void resume_pace()
{
    Runtime::Pace& p = runtime.pace;
    const long rate = std::max(runtime.backend->requests.line_rate, 0L);
    if (rate != p.rate) {
        p.rate = rate;
        p.batch = batch_for(rate);
        restart_line_count(p.batch);
    }
    p.counted_from = runtime.drawing.lines_until_service;
    p.due = machine_time();
}

// Takes a rate the host has changed since the last look.
void follow_rate()
{
    if (std::max(runtime.backend->requests.line_rate, 0L) != runtime.pace.rate) {
        resume_pace();
    }
}

// Waits until the `lines` just drawn are due at the pace in force, by the machine's clock: a
// simulated one is moved on to then, without sleeping. Lines behind their time (the drawing
// was held or slow) are due from now: time the drawing did not have earns it no credit.
void pace(int lines)
{
    Runtime::Pace& p = runtime.pace;
    if (p.rate <= 0 || lines <= 0) {
        return;
    }
    const auto lasts =
        std::chrono::nanoseconds(static_cast<long long>(lines) * 1'000'000'000LL / p.rate);
    p.due = std::max(p.due, machine_time()) + lasts;
    if (runtime.clock.simulated) {
        runtime.clock.us = std::chrono::duration_cast<std::chrono::microseconds>(p.due).count();
        return;
    }
    sleep_until(runtime.started + p.due);
}

// The next key, waiting for the host while the keyboard has none.
int take_key()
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
            if (runtime.backend->requests.keys_closed) {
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

} // namespace

void service()
{
    const int drawn = runtime.pace.counted_from - runtime.drawing.lines_until_service;
    restart_line_count(runtime.pace.batch);
    look_at_host(0);
    record_screen(false);
    if (runtime.backend->requests.paused && runtime.drawing.ready) {
        // A paused drawing is held here, between two lines, until the host resumes it; the
        // host stays responsive and the STOP key still works.
        while (runtime.backend->requests.paused && runtime.drawing.ready) {
            look_at_host(-1);
        }
        resume_pace();
    } else {
        pace(drawn);
        follow_rate();
    }
    // The recording took the screen above, and the program has not drawn since.
    runtime.backend->present(runtime.machine);
}

void present()
{
    record_screen(false);
    runtime.backend->present(runtime.machine);
}

void about_to_wait()
{
    // The lines drawn since the last look take their time first: the wait starts when the
    // drawing is done at its pace.
    Runtime::Pace& p = runtime.pace;
    const int drawn = p.counted_from - runtime.drawing.lines_until_service;
    p.counted_from = runtime.drawing.lines_until_service;
    pace(drawn);
    follow_host_time();
    record_screen(true);
    runtime.backend->waiting(runtime.machine);
    // What the host showed at the wait's start lasts the wait: a second, simulated.
    simulate(std::chrono::seconds(1));
    if (runtime.trace != nullptr) {
        runtime.trace->flush();
    }
}

int next_key()
{
    const int k = take_key();
    resume_pace(); // the program goes on from here: what it draws next is paced from now
    return k;
}

void wait_until(Clock::time_point deadline)
{
    sleep_until(deadline);
    resume_pace();
}

} // namespace platform
