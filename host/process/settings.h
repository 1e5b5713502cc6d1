// The machine's and the host's settings, read once at start-up from PC98_* variables.
#pragma once

#include <string>

#include "machine/palette.h"

namespace host {

enum class Display { automatic, window, headless };

// How a terminal on standard output shows the screen: chosen from what it says of itself,
// the text mirror alone, Unicode symbol art, sixel or kitty graphics, or iTerm2's inline
// images.
enum class Terminal { automatic, text, symbols, sixel, kitty, iterm };

struct Settings {
    Display display = Display::automatic;
    palette::Mode colours = palette::Mode::colours16;
    std::string snapshot;       // PC98_SNAPSHOT: PNG written at every wait; empty: none
    std::string trace;          // PC98_TRACE: call trace file; empty: none
    long line_rate = 0;         // PC98_LINE_RATE: at most this many lines a second; 0: no limit
    bool line_rate_set = false; // PC98_LINE_RATE was given; else each display's default
    std::string record;         // PC98_RECORD: the whole session as an animated GIF; empty: none
    int scale = 0;              // PC98_SCALE: the window's whole zoom factor; 0: largest that fits
    bool mute = false;          // PC98_MUTE: the window's beeper stays silent
    Terminal terminal = Terminal::automatic; // PC98_TERMINAL: the screen in a terminal
};

// The pace where PC98_LINE_RATE does not set it, in lines a second: the window's, so that the
// tree is seen growing, and the clock of a headless recording (which draws flat out but
// times its frames as if drawn at this pace). Headless without a recording draws flat out.
constexpr long shown_line_rate = 4000;

// The pace of a drawing that is shown: PC98_LINE_RATE's, or `shown_line_rate` when unset.
inline long shown_pace(const Settings& s)
{
    return s.line_rate_set ? s.line_rate : shown_line_rate;
}

// Looks a variable up; nullptr when it is not set.
using Lookup = const char* (*)(const char* name);

// Fills `s` from the variables that `lookup` finds; a variable set to the empty string counts
// as not set. On a bad value returns false with the
// message for standard error in `error`:
//   edamaru: PC98_NAME: bad value 'VALUE' (expected ...)
// always one line: control characters and bytes that are not UTF-8 in VALUE are escaped.
// PC98_SNAPSHOT and PC98_TRACE naming one file, however spelt, is a bad PC98_SNAPSHOT.
// Called once by the runtime's start-up, before anything is shown.
bool parse_settings(Lookup lookup, Settings& s, std::string& error);

} // namespace host
