// What the window asks of Xlib itself, through the library SDL has already loaded.
#pragma once

#include <SDL2/SDL_video.h>

struct SDL_SysWMmsg;

namespace host::x11 {

// Whether `window` is on an X display (and so the rest of this header applies).
bool on_x11(SDL_Window* window);

// Routes Xlib's fatal error, the connection to the X server lost (the server gone, the
// window killed by the window manager), to `lost`, which must not return: Xlib ends the
// process itself when its handler returns. Called once the window is open.
void on_connection_lost(SDL_Window* window, void (*lost)());

// A failed request to the X server (which Xlib's default handler ends the process for) is let
// be, whoever made it. Called before SDL starts on X: SDL keeps the handler it finds, passes
// the errors it does not expect on to it, and puts it back when it shuts down.
void let_failed_requests_be();

// Whether the X event of `msg` (an SDL_SYSWMEVENT's, which the caller enables on X) says that
// `window` has been destroyed by another client: SDL itself carries on as if it were there.
bool destroyed(SDL_Window* window, const SDL_SysWMmsg& msg);

// Whether a window manager runs on the window's screen (one that follows the desktop
// conventions, as every current one does, sets _NET_SUPPORTING_WM_CHECK on the root window).
bool window_manager(SDL_Window* window);

// Gives `window` a black background, which the X server paints by itself wherever the
// window is exposed or resized: only the picture's non-black part need be sent then. False
// when it is not an X window.
bool black_background(SDL_Window* window);

// The socket of the window's X connection, on which every event comes; -1 when it is not an
// X window. For a backend that waits on the connection itself rather than through SDL (whose
// every look at it reads the socket a dozen times).
int connection(SDL_Window* window);

// Sends what Xlib holds to send, and says whether it holds events read from the connection
// already (then the socket may be quiet while events wait). No reading or waiting. Called
// right before a wait on `connection`.
bool flush_and_peek(SDL_Window* window);

} // namespace host::x11
