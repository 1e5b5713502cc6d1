// The modes of the terminals the program changes, put back on every way out: at its end and
// when a signal whose own action ends it arrives.
#pragma once

#include <termios.h>

namespace host {

// Remembers `saved` as the modes to put back on terminal `fd`, and from then on makes every
// signal whose default action ends the program (and that the program does not take itself
// or was not started with ignored) put them back before its own action. Called before the
// modes are changed, on whichever descriptor: the keys' terminal, or the terminal opened to
// ask what it can show. At most two terminals at a time.
void keep_modes(int fd, const struct termios& saved);

// Forgets the modes kept for `fd`, once the caller has put them back itself.
void forget_modes(int fd);

// Puts back the modes of every terminal kept. Async-signal-safe: for the handlers of
// Ctrl-Z as well as the end.
void restore_kept_modes();

} // namespace host
