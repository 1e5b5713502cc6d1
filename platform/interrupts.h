// The interrupt-vector services of the runtime: the type of an interrupt routine, getvect and
// setvect.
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
