// Whether the desktop the window would open on may be there, asked of its sockets (the X
// server's, the Wayland compositor's) before the window module is loaded.
#include "host/window/display_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

const char* value(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : nullptr;
}

// Whether something listens on the local socket `path` (abstract when it starts with '@').
bool listens_unix(const std::string& path)
{
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof a.sun_path) {
        return true; // not ours to judge: let the window try
    }
    std::memcpy(a.sun_path, path.data(), path.size());
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    if (path[0] == '@') {
        a.sun_path[0] = '\0';
    } else {
        ++len;
    }
    // Not blocking: a server too busy to take the connection is there all the same.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return true;
    }
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 ||
                    (errno != ENOENT && errno != ECONNREFUSED);
    ::close(fd);
    return ok;
}

bool listens_local_tcp(int port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return true;
    }
    const bool ok =
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno != ECONNREFUSED;
    ::close(fd);
    return ok;
}

// False only when the X display named is surely not there: a local display (":N", "unix:N")
// with nothing on its sockets, where the X library would look (the abstract and the file
// socket, then TCP on this machine for ":N"). Any other name is left to the window to try.
bool x_display_may_be_there(const std::string& name)
{
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos) {
        return true;
    }
    const std::string host = name.substr(0, colon);
    if (!host.empty() && host != "unix") {
        return true;
    }
    std::size_t digits = colon + 1;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
        ++digits;
    }
    if (digits == colon + 1 || digits - colon > 5 ||
        (digits < name.size() && name[digits] != '.')) {
        return true;
    }
    const std::string number = name.substr(colon + 1, digits - colon - 1);
    const std::string socket = "/tmp/.X11-unix/X" + number;
    if (listens_unix("@" + socket) || listens_unix(socket)) {
        return true;
    }
    return !host.empty() || listens_local_tcp(6000 + std::atoi(number.c_str()));
}

// False only when the Wayland socket named is surely not there.
bool wayland_display_may_be_there(const std::string& name)
{
    if (name[0] == '/') {
        return listens_unix(name);
    }
    const char* dir = value("XDG_RUNTIME_DIR");
    return dir == nullptr || listens_unix(std::string(dir) + "/" + name);
}

} // namespace

bool desktop_may_be_there(std::string& why)
{
    // Without a desktop to show it on, the window is not loaded to say so: its libraries
    // would stay mapped after it. The desktops are SDL's X11 and Wayland, as the window asks
    // for them, with the window's own words for their absence; a driver chosen with
    // SDL_VIDEODRIVER is the window's to try.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
        const char* x = value("DISPLAY");
        const char* wayland = value("WAYLAND_DISPLAY");
        if (x == nullptr && wayland == nullptr) {
            why = no_display_named;
            return false;
        }
        if ((x == nullptr || !x_display_may_be_there(x)) &&
            (wayland == nullptr || !wayland_display_may_be_there(wayland))) {
            why = "cannot open " + displays_named(x, wayland);
            return false;
        }
    }
    return true;
}

} // namespace host
