// The timing service: the millisecond wait, and the platform's own waits (delay, pacing).
#pragma once

#include <chrono>

// Waits `milliseconds` without spinning. The host stays responsive meanwhile (keys go into the
// keyboard buffer, a window keeps presenting), and a STOP press is taken at once.
// Called by the STOP handler for its half-second pause.
void delay(unsigned milliseconds);

namespace platform {

using Clock = std::chrono::steady_clock;

// Waits until `deadline`: presents, pumps the host with a timeout and takes interrupts, until
// the time has come. Used by `delay` and by pacing.
void wait_until(Clock::time_point deadline);

// Sets the drawing's pace: at most `lines_per_second` lines a second, 0 for as fast as the
// machine goes. Returns how many lines to draw between two looks at the host. Called once by
// `start`.
int start_pacing(long lines_per_second);

// Called at the safe point that follows `lines` drawn lines while pacing is on: sleeps until
// they are due, so that the drawing keeps the rate. Time spent waiting for keys earns no credit.
void pace(int lines);

// True when pacing is on.
bool pacing();

} // namespace platform
