// The platform's side of the interrupt vectors: filling the table at start-up, raising the
// interrupts the host requested, and putting the vectors back at exit.
#pragma once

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
