// PC98_RECORD: the whole session as an animated GIF, timed by the machine's clock.
#pragma once

#include <cstdint>

#include "host/settings.h"

namespace platform {

// Opens the recording when PC98_RECORD asks for one (a file that cannot be made is one line
// on standard error, and the program goes on unrecorded). `real_time`: the machine's clock
// is the real one (the window); otherwise (headless) it is counted: each line takes its
// share of a second at the pace (PC98_LINE_RATE, else `host::shown_line_rate`, without
// sleeping), each wait for a key a second, each `delay` its length. Called by `start`.
void start_recording(const host::Settings& s, bool real_time);

// The lines a second that a headless recording times the drawing at, for the batch between
// two looks at the host (so that frames come a hundredth of a second of drawing apart); 0
// when nothing is recorded or the clock is the real one.
long recording_rate();

// The screen, when it changed (`m.dirty`) or `force`, as a frame at the clock's time now.
// Called by the service before it presents, before every present of a wait, and forced when
// the program starts waiting for a key.
void record_screen(bool force);

// The counted clock moves on: by `lines` drawn; by a wait for a key; by a `delay`.
void record_lines(int lines);
void record_key_wait();
void record_delay(unsigned milliseconds);

// Ends the recording and puts the file in place (a failure is one line on standard error).
// Called first in the exit processing, on every way out.
void finish_recording();

} // namespace platform
