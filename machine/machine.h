// The emulated machine as one plain struct: screens, keyboard buffer, beeper, vectors, STOP line.
#pragma once

#include "machine/gvram.h"
#include "machine/keybuf.h"
#include "machine/palette.h"
#include "machine/tvram.h"
#include "machine/vectors.h"

namespace machine {

struct Machine {
    gvram::Gvram graphics;
    tvram::Tvram text;
    keybuf::Keybuf keys;
    palette::Mode mode = palette::Mode::colours16;
    unsigned beeps = 0;     // the beeper: BELs sounded and not yet taken by the host
    bool dirty = true;      // the screens changed since the host last presented them
    vectors::Table vectors; // the interrupt vector table
    // STOP's request line: set by `press_stop` or by the host's signal handler (an int is this
    // machine's sig_atomic_t), cleared when taken.
    volatile int stop_pressed = 0;
};

// How a host presses the STOP key: it calls this from its `pump` when the key goes down (a
// signal handler sets the line itself). The platform looks at the line after every `pump` and
// at every drawing call, and then raises interrupt 06h, so the installed handler runs before
// the program goes on: at once in a wait for a key or in `delay`, before the next line while it
// draws.
inline void press_stop(Machine& m)
{
    m.stop_pressed = 1;
}

} // namespace machine
