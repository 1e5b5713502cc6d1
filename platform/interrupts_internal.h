// The platform's side of the interrupt vectors: filling the table at start-up and putting the
// vectors back at exit (raising the interrupts the host requested is in platform/drawing.h).
#pragma once

namespace platform {

// Fills the table with the machine's own routines (which do nothing) and remembers them as
// the originals that exit processing puts back. Called once by `start`.
void reset_vectors();

// Puts vectors 00h, 04h, 05h and 06h back to their originals, in that order. Called by exit
// processing on every way out.
void restore_vectors();

} // namespace platform
