// The interrupt-vector services: the type of an interrupt routine, getvect and setvect, and
// the platform's side of the vector table (start-up, dispatch, exit processing).
#pragma once

#include "machine/vectors.h"

// An interrupt routine, as the program declares its handlers and keeps the old ones.
using interrupt_routine = vectors::Routine;

// The routine that interrupt `n` (0 to 255) runs now. The program saves the STOP key's
// routine (06h) this way before it installs its own.
interrupt_routine getvect(int n);

// Makes interrupt `n` run `routine` from now on. The routine is called at the platform's next
// safe point after the interrupt is raised, and may end the program with `exit`.
void setvect(int n, interrupt_routine routine);

namespace platform {

// Fills the table with the machine's own routines (which do nothing) and remembers them as
// the originals that exit processing puts back. Called once by `start`.
void reset_vectors();

// Raises the interrupts the host has requested (the STOP key: vector 06h). Called right after
// every `pump`: at safe points during drawing and in every wait. A routine that returns lets
// the interrupted work go on; while one runs, further requests wait for it to end.
void take_interrupts();

// Puts vectors 00h, 04h, 05h and 06h back to their originals, in that order. Called by exit
// processing on every way out.
void restore_vectors();

} // namespace platform
