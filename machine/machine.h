// The emulated machine as one plain struct: screens, keyboard buffer, beeper, vectors, STOP line.
#pragma once

#include "machine/gvram.h"
#include "machine/keybuf.h"
#include "machine/palette.h"
#include "machine/rect.h"
#include "machine/tvram.h"
#include "machine/vectors.h"

namespace machine {

struct Machine {
    gvram::Gvram graphics;
    tvram::Tvram text;
    keybuf::Keybuf keys;
    palette::Mode mode = palette::Mode::colours16;
    unsigned beeps = 0;     // the beeper: BELs sounded and not yet taken by the host
    vectors::Table vectors; // the interrupt vector table
    // STOP's request line: set by `press_stop` or by the host's signal handler (an int is this
    // machine's sig_atomic_t), cleared when taken.
    volatile int stop_pressed = 0;
};

// What changed on the composed screen (640 x 400 pixels) since the host last took it: the
// graphics screen's touched box joined with the text screen's touched cells, 8 x 16 pixels
// each. A new machine's is the whole screen. Whoever shows or records the screen composes only
// this (compose::indexed_rect); the pixels outside it are as they were.
inline Rect changed(const Machine& m)
{
    const Rect& c = m.text.touched;
    return joined(m.graphics.touched, Rect{c.x0 * 8, c.y0 * 16, c.x1 * 8, c.y1 * 16});
}

// Whether anything changed since the host last took it.
inline bool dirty(const Machine& m)
{
    return !m.graphics.touched.empty() || !m.text.touched.empty();
}

// The host's look: what changed, and from now on nothing. Called by the backend that presents
// the screen, once it has what it shows; a recording taken on the way reads `changed` first.
inline Rect take_changed(Machine& m)
{
    const Rect r = changed(m);
    m.graphics.touched = gvram::untouched;
    m.text.touched = tvram::untouched;
    return r;
}

// The whole screen changed: the display switched on or off, another display mode.
inline void touch_all(Machine& m)
{
    gvram::touch_all(m.graphics);
    tvram::touch_all(m.text);
}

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
