// The interrupt-vector services over the machine's vector table, and the dispatch of the
// interrupts a host raises.
#include "platform/interrupts.h"

#include <cstdio>

#include "platform/system.h"

namespace {

machine::Machine& m = platform::the_machine;

// The machine's own routine for every vector: returns at once. For 06h this means a STOP key
// that nobody has taken over does nothing.
void machine_routine() {}

// What was in each vector when the program started.
vectors::Table originals;

// True while an interrupt routine runs: the machine does not nest them.
bool in_routine = false;

} // namespace

interrupt_routine getvect(int n)
{
    platform::trace_call("getvect", n);
    return vectors::get(m.vectors, n);
}

void setvect(int n, interrupt_routine routine)
{
    if (platform::trace != nullptr) {
        const bool original = routine == vectors::get(originals, n);
        char text[32];
        const int len = std::snprintf(text, sizeof text, "setvect %d %s", n,
                                      original ? "original" : "program");
        platform::trace->line(text, static_cast<std::size_t>(len));
    }
    vectors::set(m.vectors, n, routine);
}

namespace platform {

void reset_vectors()
{
    m.vectors.entries.fill(machine_routine);
    originals = m.vectors;
}

void take_interrupts()
{
    if (!m.stop_pressed || in_routine) {
        return;
    }
    m.stop_pressed = false;
    trace_call("stop-key");
    const interrupt_routine r = vectors::get(m.vectors, vectors::stop_key);
    if (r != nullptr) {
        in_routine = true;
        r();
        in_routine = false;
    }
}

void restore_vectors()
{
    for (int n : {0x00, 0x04, 0x05, 0x06}) {
        setvect(n, vectors::get(originals, n));
    }
}

} // namespace platform
