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
    // STOP's request line: set by `press_stop` (also from the host's signal handler), looked at
    // by `stop_pending`, cleared by `clear_stop`, which reach it as a volatile int (the
    // machine's sig_atomic_t). Not declared volatile, so that the compiler can build a machine.
    int stop_pressed = 0;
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

// A machine switched off: all of its memory 0. The platform's is so before start-up, built so by
// the compiler (no room in the program's file, no page of memory until written).
constexpr Machine switched_off()
{
    Machine m{};
    m.graphics.touched = Rect{};
    for (tvram::Cell& c : m.text.cells) {
        c = tvram::Cell{0, tvram::Kind::single, 0};
    }
    m.text.cursor_visible = false;
    m.text.fkey_row_visible = false;
    m.text.touched = Rect{};
    return m;
}

// Switches a machine on: every part as in a new machine (Machine{}) but the graphics screen's
// pixels, which are left as they are: 0 in a machine switched off, so that their pages are
// taken only where the program draws.
inline void switch_on(Machine& m)
{
    m.graphics.display_on = false;
    m.graphics.touched = gvram::whole;
    m.text = tvram::Tvram{};
    m.keys = keybuf::Keybuf{};
    m.mode = palette::Mode::colours16;
    m.beeps = 0;
    m.vectors = vectors::Table{};
    m.stop_pressed = 0;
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
    *static_cast<volatile int*>(&m.stop_pressed) = 1;
}

// Whether STOP is pressed and not yet taken: one load.
inline bool stop_pending(const Machine& m)
{
    return *static_cast<const volatile int*>(&m.stop_pressed) != 0;
}

// The press is taken: the line is clear again.
inline void clear_stop(Machine& m)
{
    *static_cast<volatile int*>(&m.stop_pressed) = 0;
}

} // namespace machine
