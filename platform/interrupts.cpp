// The interrupt-vector services over the machine's vector table, and the dispatch of the
// interrupts a host raises.
#include "platform/interrupts.h"

#include <cstdio>

#include "platform/drawing.h"
#include "platform/interrupts_internal.h"
#include "platform/trace.h"

namespace {

// The machine's own routine for every vector: returns at once. For 06h this means a STOP key
// that nobody has taken over does nothing.
void machine_routine() {}

} // namespace

interrupt_routine getvect(int n)
{
    platform::trace_call("getvect", n);
    return vectors::get(platform::runtime.machine.vectors, n);
}

void setvect(int n, interrupt_routine routine)
{
    platform::Runtime& rt = platform::runtime;
    if (rt.trace != nullptr) {
        const bool original = routine == vectors::get(rt.vectors.originals, n);
        char text[32];
        const int len =
            std::snprintf(text, sizeof text, "setvect %d %s", n, original ? "original" : "program");
        rt.trace->line(text, static_cast<std::size_t>(len));
    }
    vectors::set(rt.machine.vectors, n, routine);
}

namespace platform {

void reset_vectors()
{
    runtime.machine.vectors.entries.fill(machine_routine);
    runtime.vectors.originals = runtime.machine.vectors;
    runtime.vectors.in_routine = false;
}

void take_interrupts()
{
    machine::Machine& m = runtime.machine;
    if (!machine::stop_pending(m) || runtime.vectors.in_routine) {
        return;
    }
    machine::clear_stop(m);
    trace_call("stop-key");
    const interrupt_routine r = vectors::get(m.vectors, vectors::stop_key);
    if (r != nullptr) {
        runtime.vectors.in_routine = true;
        r();
        runtime.vectors.in_routine = false;
    }
}

void restore_vectors()
{
    for (int n : {0x00, 0x04, 0x05, 0x06}) {
        setvect(n, vectors::get(runtime.vectors.originals, n));
    }
}

} // namespace platform
