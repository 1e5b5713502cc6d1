// The drawing's pace as the window's and the page's user controls it: faster, slower, flat
// out, paused.
#pragma once

#include <string>

#include "host/controls/keytable.h"

namespace speed {

// Lines a second; `flat_out` draws as fast as the machine goes.
constexpr long flat_out = 0;
constexpr long slowest = 1;
constexpr long fastest = 1L << 22; // one doubling more is flat out

struct Pace {
    long rate = flat_out;
    long before_flat = 0; // the pace that flat out was reached from; 0: none
    bool paused = false;
};

// What the host's speed keys do to the pace; each returns the new one. Called by the window
// for F8, F7, F10 and F9.
// Twice the pace, up to flat out (which stays).
Pace faster(Pace p);
// Half the pace, down to a line a second; from flat out, back to the pace it was reached from
// (or the fastest one).
Pace slower(Pace p);
// Flat out, or from flat out back to the pace before.
Pace toggle_flat_out(Pace p);
// Paused, or going on.
Pace toggle_pause(Pace p);

// What a pace key (Action::faster, slower, flat_out, pause) does to the pace; any other
// action leaves it. `at_prompt`: the program waits for a key, where a pause has nothing to
// hold (a pause already on is still taken off). Called by the window and the page.
Pace step(Pace p, keys::Action a, bool at_prompt);

// How the title shows a pace: "paused", "flat out", "1 line/s", "8000 lines/s".
std::string describe(const Pace& p);

} // namespace speed
