// The one place where the platform waits: for a key, for a time, for the drawing's pace, and
// the safe-point service that looks at the host while the program draws.
#pragma once

#include "platform/drawing.h"
#include "platform/runtime.h"

namespace platform {

// The safe-point service and the safe point of every graphics call are in platform/drawing.h.

// Hands the host what changed: the recording takes it first (it reads the changed part of the
// screen, which the backend's `present` then takes), then the backend shows it. Every present
// goes through here, so that the recording sees every change before the backend takes it.
void present();

// The program is about to wait for a key (the start of every `gets` and `getch`): the host
// shows everything and the trace is written out, so that whoever watches it sees where the
// program is.
void about_to_wait();

// The next key for everyone who reads the keyboard (`gets`, `getch`, standard input): a key
// read ahead first, then the keyboard buffer, waiting for the host while it is empty. A LF
// right after a CR that ended a line is dropped, since CR LF is one line end. -1 at the end
// of input. The drawing's pace restarts from here: what the program draws after a wait is paced
// from its end, at the rate then in force.
int next_key();

// Waits until `deadline` without spinning, the host responsive meanwhile: used by `delay`.
// What the program draws after it is paced from its end, as after every wait.
void wait_until(Clock::time_point deadline);

} // namespace platform
