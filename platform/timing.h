// The timing service of the runtime: the millisecond wait.
#pragma once

// Waits `milliseconds` without spinning. The host stays responsive meanwhile (keys go into the
// keyboard buffer, a window keeps presenting), and a STOP press is taken at once.
// Called by the STOP handler for its half-second pause.
void delay(unsigned milliseconds);
