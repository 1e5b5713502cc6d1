// The emulated machine as one plain struct: screens, keyboard buffer, beeper and console echo.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/gvram.h"
#include "machine/keybuf.h"
#include "machine/palette.h"
#include "machine/rect.h"
#include "machine/tvram.h"
#include "machine/vectors.h"

namespace machine {

// The bytes the console has shown since the host last took them: Shift-JIS text as written,
// plus '\r', '\n', '\b' (one cell back and blank) and '\f' (the screen cleared). A host that
// mirrors the text screen as a stream (the headless one) reads it; others just drop it.
struct Echo {
    std::array<std::uint8_t, 1024> bytes{};
    std::size_t count = 0;
};

inline bool echo_full(const Echo& e, std::size_t more)
{
    return e.count + more > e.bytes.size();
}

inline void echo_put(Echo& e, std::uint8_t b)
{
    if (e.count < e.bytes.size()) {
        e.bytes[e.count++] = b;
    }
}

// The text the graphics layer drew (outtextxy) since the host last took it: each call's
// Shift-JIS bytes followed by '\n'. A host that shows no graphics mirrors it as lines.
struct DrawnText {
    std::array<std::uint8_t, 256> bytes{};
    std::size_t count = 0;
};

// Notes one outtextxy call's text; what does not fit is left out, a line end always kept.
inline void note_drawn_text(DrawnText& t, const std::uint8_t* bytes, std::size_t n)
{
    const std::size_t room = t.bytes.size() - t.count;
    if (room == 0) {
        return;
    }
    const std::size_t take = n < room - 1 ? n : room - 1;
    for (std::size_t i = 0; i < take; ++i) {
        t.bytes[t.count++] = bytes[i];
    }
    t.bytes[t.count++] = '\n';
}

struct Machine {
    gvram::Gvram graphics;
    tvram::Tvram text;
    keybuf::Keybuf keys;
    palette::Mode mode = palette::Mode::colours16;
    Echo echo;
    DrawnText drawn_text;
    unsigned beeps = 0;        // BELs sounded and not yet taken by the host
    bool keys_closed = false;  // the host has no further keys: end of input
    int keys_error = 0;        // with `keys_closed`: the read error that ended them (an errno)
    bool quit = false;         // the host asks the program to end (its window was closed)
    int end_signal = 0;        // the host was told to end by this signal (SIGTERM, SIGHUP)
    vectors::Table vectors;    // the interrupt vector table
    bool stop_pressed = false; // STOP's request line: set by `press_stop`, cleared when taken
    // The drawing's pace, an emulator's speed control that the host may change at any time:
    // lines a second, 0 for as fast as the machine goes; `paused` holds a drawing between two
    // lines (the STOP key still works; a prompt is not affected).
    long line_rate = 0;
    bool paused = false;
    // The machine's clock, in microseconds since start-up, by which a recording of the screen
    // is timed. It follows the host's time, unless `simulated_time` is set (a headless
    // recording): then the drawing's pace moves it on without sleeping, a `delay` by its
    // length, and every wait for a key by one second.
    std::int64_t clock_us = 0;
    bool simulated_time = false;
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

// The host's requests (`quit`, `end_signal`, `stop_pressed`) are only noted by the host; the
// platform acts on them as soon as the host's `pump` has returned, never inside it.

// How a host presses the STOP key: it calls this from its `pump` when the key goes down (a
// signal handler only sets a flag of the host's, which the next `pump` turns into this call).
// The platform looks at the line after every `pump` and then raises interrupt 06h, so the
// installed handler runs before the program goes on: at once in a wait for a key or in
// `delay`, at the next look at the host (every few thousand lines) while it draws.
inline void press_stop(Machine& m)
{
    m.stop_pressed = true;
}

} // namespace machine
