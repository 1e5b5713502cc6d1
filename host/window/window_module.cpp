// The window module's entry: what the program's loader (host/window/window_loader.cpp) calls.
#include "host/window/window_module.h"

extern "C" [[gnu::visibility("default")]] host::Backend*
edamaru_window_open(const host::Settings* s, std::string* why)
{
    return host::make_sdl_window(*s, *why).release();
}
