// The window module's entry: its table, which the program's loader reads
// (host/window/window_loader.cpp).
#include "host/window/window_module.h"

namespace {

host::Backend* open(const host::Settings* s, std::string* why)
{
    return host::make_sdl_window(*s, *why).release();
}

const host::WindowModule table = {host::stamp_of<host::WindowModule>(), open};

} // namespace

extern "C" [[gnu::visibility("default")]] const host::ModuleStamp* edamaru_window_module()
{
    return &table.stamp;
}
