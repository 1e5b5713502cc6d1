// Whether the desktop the window would open on may be there: asked before the window module is
// loaded, so that a run without one maps none of SDL.
#pragma once

#include <string>

namespace host {

// False only when there is surely no desktop for the window: neither DISPLAY nor
// WAYLAND_DISPLAY set, or those set naming local displays with nothing on their sockets; the
// reason then in `why`, in the window's own words. A driver chosen with SDL_VIDEODRIVER is the
// window's to try. Called by the window's loader (host/window/window_loader.cpp).
bool desktop_may_be_there(std::string& why);

} // namespace host
