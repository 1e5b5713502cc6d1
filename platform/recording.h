// PC98_RECORD: the whole session as an animated GIF, timed by the machine's clock.
#pragma once

#include "host/process/settings.h"

namespace platform {

// Opens the recording when PC98_RECORD asks for one (a file that cannot be made is one line
// on standard error, and the program goes on unrecorded). Its frames are timed by the
// machine's clock (`Runtime::clock`), which follows the host's time in the window
// and is simulated headless. Called by `start` once the backend is chosen.
void start_recording(const host::Settings& s);

// The screen, when it changed (machine::dirty) or `force`, as a frame at the clock's time now:
// only what changed is composed (machine::changed, which the backend takes after this).
// Called by the service before it looks at the host, before every present of a wait, and
// forced when the program starts waiting for a key; `delay` calls it before its time passes.
void record_screen(bool force);

// Ends the recording and puts the file in place (a failure is one line on standard error).
// Called first in the exit processing, on every way out.
void finish_recording();

// Deletes the recording without finishing it. Called by `Runtime::reset`.
void drop_recording();

} // namespace platform
