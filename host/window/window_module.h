// The window as a module of its own (edamaru-window.so), loaded with dlopen only when a window
// is to be opened, so that a headless run maps none of SDL and the libraries behind it.
#pragma once

#include <memory>
#include <string>

#include "host/backend.h"

namespace host {

// The module's file name (found as host/process/modules.h says).
constexpr char window_module_name[] = "edamaru-window.so";

// The module's one entry, looked up by this name: the window opened, or null with the reason
// in `why`. The caller owns the backend.
constexpr char window_module_entry[] = "edamaru_window_open";
using WindowOpen = Backend*(const Settings* s, std::string* why);

// The SDL2 window itself (host/window/window.cpp), in the module.
std::unique_ptr<Backend> make_sdl_window(const Settings& s, std::string& why);

} // namespace host
