// Where the screen goes when PC98_DISPLAY leaves it open: keys piped in mean headless.
#pragma once

#include "host/process/settings.h"

namespace host {

// The display to start with, from the one asked for and what standard input is. With
// `Display::automatic`, keys piped or redirected from a file (standard input a pipe, FIFO,
// socket or regular file) give `Display::headless`, since a window would not read them;
// anything else (a terminal, /dev/null, a descriptor that is not open) keeps
// `Display::automatic`: the window when there is a display. `window` and `headless` are kept
// as asked. Called once by the runtime's start-up, before the backend is made.
Display resolve_display(Display asked, int stdin_fd);

} // namespace host
