// Whether the desktop the window would open on may be there: asked before the window module is
// loaded, so that a run without one maps none of SDL.
#pragma once

#include <string>

#include "host/text/shown.h"

namespace host {

// The displays of a desktop as the window's messages name them: "the X display 'X' or the
// Wayland display 'W'", either left out when null. One wording for the probe here and for the
// window itself (host/window/window.cpp), whose failure to open them it names.
inline std::string displays_named(const char* x, const char* wayland)
{
    std::string named;
    if (x != nullptr) {
        named = "the X display '" + shown(x) + "'";
    }
    if (wayland != nullptr) {
        named += named.empty() ? "" : " or ";
        named += "the Wayland display '" + shown(wayland) + "'";
    }
    return named;
}

// Neither of them named.
constexpr char no_display_named[] = "neither DISPLAY nor WAYLAND_DISPLAY is set";

// False only when there is surely no desktop for the window: neither DISPLAY nor
// WAYLAND_DISPLAY set, or those set naming local displays with nothing on their sockets; the
// reason then in `why`, in the window's own words. A driver chosen with SDL_VIDEODRIVER is the
// window's to try. Called by the window's loader (host/window/window_loader.cpp).
bool desktop_may_be_there(std::string& why);

} // namespace host
