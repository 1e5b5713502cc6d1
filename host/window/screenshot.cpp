// Screenshots as numbered PNG files in the current directory.
#include "host/window/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "host/files/png.h"
#include "machine/gvram.h"

namespace host {

std::string save_screenshot(const std::uint8_t* rgb)
{
    char name[32];
    for (int n = 1; n <= 9999; ++n) {
        std::snprintf(name, sizeof name, "edamaru-%04d.png", n);
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            std::fprintf(stderr, "edamaru: screenshot: cannot write '%s': %s\n", name,
                         std::strerror(errno));
            return "";
        }
        ::close(fd);
        std::string error;
        if (write_png(name, rgb, gvram::width, gvram::height, error)) {
            std::fprintf(stderr, "edamaru: screenshot saved as %s\n", name);
            return name;
        }
        std::remove(name);
        std::fprintf(stderr, "edamaru: screenshot: %s\n", error.c_str());
        return "";
    }
    std::fprintf(stderr, "edamaru: screenshot: edamaru-0001.png to edamaru-9999.png exist\n");
    return "";
}

} // namespace host
