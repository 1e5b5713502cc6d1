// The signals a backend turns into machine events: SIGINT is the STOP key, SIGTERM and SIGHUP
// end the program cleanly.
#pragma once

#include "host/backend.h"
#include "machine/machine.h"

namespace host {

// Installs the handlers, except for a signal the program was started with ignored (nohup's
// SIGHUP, a background job's SIGINT), which stays ignored. They only note the signal and
// make `signal_fd` readable. Called once by a backend's constructor.
void catch_signals();

// Notes SIGWINCH too (the terminal was resized), waking a backend's `poll` as the others do.
// Called by the terminal's screen when it is made.
void catch_resize();

// True once after the terminal was resized.
bool take_resize();

// Becomes readable when a signal has been noted, so that a backend sleeping in `poll` wakes
// even when the signal came just before the call; -1 when it could not be made.
int signal_fd();

// True when a signal has been noted and not yet taken: an end asked for, or the STOP key.
// For a write that waits for a slow reader: the program must go and act on it.
bool signal_noted();

// Empties the wake-up pipe of wake-ups whose signals were taken already, and keeps it
// readable when one is still to be taken. For a waiter that found it readable with nothing
// noted, so that it does not wake again for the same old signal.
void forget_stale_wakeups();

// Hands the signals noted since the last call to the machine: SIGTERM and SIGHUP as the
// requests' `end_signal` (the platform then ends the program through the normal exit
// processing with status 128 + the signal's number); SIGINT presses STOP. Called by a
// backend's `pump` after every wait; `woken`: its wait found `signal_fd` readable, whose
// wake-ups are then emptied (they are also whenever a signal is taken). From the first call on,
// SIGINT's handler sets the machine's STOP line itself, so that the platform sees the press
// at its next drawing call, not only after the next `pump`.
void take_signals(Requests& r, machine::Machine& m, bool woken = true);

} // namespace host
