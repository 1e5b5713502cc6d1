// Screenshots as numbered PNG files in the current directory.
#include "host/window/screenshot.h"

#include <cstdio>
#include <string>

#include "host/files/png.h"
#include "machine/gvram.h"

namespace host {

std::string save_screenshot(const std::uint8_t* rgb)
{
    std::string name;
    std::string error;
    if (write_png_numbered("edamaru-%04d.png", rgb, gvram::width, gvram::height, name, error)) {
        std::fprintf(stderr, "edamaru: screenshot saved as %s\n", name.c_str());
        return name;
    }
    std::fprintf(stderr, "edamaru: screenshot: %s\n", error.c_str());
    return "";
}

} // namespace host
