// The X display's look: its socket, the connection handshake and three QueryExtension requests,
// each step under one deadline and woken by the program's signals.
#include "host/window/xprobe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "host/process/signals.h"

namespace xprobe {

namespace {

using Clock = std::chrono::steady_clock;

struct Deadline {
    Clock::time_point at;
    int ms_left() const
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }
};

// What waiting for the socket came to.
enum class Ready { ready, timed_out, interrupted, failed };

Ready wait_for(int fd, short events, const Deadline& d)
{
    for (;;) {
        struct pollfd p[2] = {{fd, events, 0}, {host::signal_fd(), POLLIN, 0}};
        const int n = ::poll(p, p[1].fd >= 0 ? 2 : 1, d.ms_left());
        if (n < 0 && errno == EINTR) {
            return Ready::interrupted; // a signal came in the middle of the wait
        }
        if (n < 0) {
            return Ready::failed;
        }
        if (n == 0) {
            return Ready::timed_out;
        }
        if (p[1].fd >= 0 && (p[1].revents & POLLIN) != 0) {
            return Ready::interrupted;
        }
        if ((p[0].revents & (POLLERR | POLLNVAL)) != 0 && (p[0].revents & POLLIN) == 0) {
            return Ready::failed;
        }
        return Ready::ready;
    }
}

// Where DISPLAY points: a local socket (by display number) or a numeric TCP address.
struct Place {
    bool local = false;
    sockaddr_storage tcp{};
    socklen_t tcp_len = 0;
    int number = -1;
    std::string host;
};

bool parse(const std::string& display, Place& place)
{
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos || colon + 1 >= display.size()) {
        return false;
    }
    const std::string host = display.substr(0, colon);
    const char* digits = display.c_str() + colon + 1;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(digits, &end, 10);
    if (end == digits || errno != 0 || number < 0 || number > 59535 ||
        (*end != '\0' && *end != '.')) {
        return false;
    }
    place.number = static_cast<int>(number);
    place.host = host;
    if (host.empty() || host == "unix") {
        place.local = true;
        return true;
    }
    // Only addresses that need no name service, which could not be bounded.
    const std::string address = host == "localhost" ? "127.0.0.1" : host;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&place.tcp);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&place.tcp);
    const auto port = htons(static_cast<std::uint16_t>(6000 + number));
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = port;
        place.tcp_len = sizeof *v4;
        return true;
    }
    const std::string bare = address.size() > 2 && address.front() == '[' && address.back() == ']'
                                 ? address.substr(1, address.size() - 2)
                                 : address;
    if (::inet_pton(AF_INET6, bare.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = port;
        place.tcp_len = sizeof *v6;
        return true;
    }
    return false;
}

// Connects without blocking; -1 when nothing listens there.
int connect_to(const sockaddr* a, socklen_t len, const Deadline& d, Ready& ready)
{
    const int fd = ::socket(a->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ready = Ready::failed;
        return -1;
    }
    if (::connect(fd, a, len) == 0) {
        ready = Ready::ready;
        return fd;
    }
    if (errno != EINPROGRESS && errno != EAGAIN) {
        ::close(fd);
        ready = Ready::failed;
        return -1;
    }
    ready = wait_for(fd, POLLOUT, d);
    int error = 0;
    socklen_t n = sizeof error;
    if (ready == Ready::ready &&
        (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &n) != 0 || error != 0)) {
        ready = Ready::failed;
    }
    if (ready != Ready::ready) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The local server's socket: the abstract name first, then the file, as Xlib tries them.
int connect_local(int number, const Deadline& d, Ready& ready)
{
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (const bool abstract : {true, false}) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::size_t at = abstract ? 1 : 0; // an abstract name starts with a NUL
        std::memcpy(a.sun_path + at, path.data(), path.size());
        const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() +
                                                (abstract ? 0 : 1));
        const int fd = connect_to(reinterpret_cast<sockaddr*>(&a), len, d, ready);
        if (fd >= 0 || ready == Ready::interrupted || ready == Ready::timed_out) {
            return fd;
        }
    }
    return -1;
}

// Reads exactly `n` bytes before the deadline.
Ready read_all(int fd, std::uint8_t* out, std::size_t n, const Deadline& d)
{
    while (n > 0) {
        const Ready r = wait_for(fd, POLLIN, d);
        if (r != Ready::ready) {
            return r;
        }
        const ssize_t got = ::read(fd, out, n);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            return Ready::failed;
        }
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return Ready::ready;
}

Ready write_all(int fd, const std::vector<std::uint8_t>& bytes, const Deadline& d)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
            const Ready r = wait_for(fd, POLLOUT, d);
            if (r != Ready::ready) {
                return r;
            }
            continue;
        }
        if (w <= 0) {
            return Ready::failed;
        }
        done += static_cast<std::size_t>(w);
    }
    return Ready::ready;
}

void put16(std::vector<std::uint8_t>& v, std::size_t n)
{
    v.push_back(static_cast<std::uint8_t>(n & 0xFF));
    v.push_back(static_cast<std::uint8_t>((n >> 8) & 0xFF));
}

void pad4(std::vector<std::uint8_t>& v)
{
    while (v.size() % 4 != 0) {
        v.push_back(0);
    }
}

// Who the server at the other end of `fd` is, as the X library names it in the Xauthority
// file: a local socket, or the loopback address 127.0.0.1 or ::1, is this host by its name
// (FamilyLocal); any other address is itself (FamilyInternet, FamilyInternet6), an IPv4
// address mapped into IPv6 as IPv4. False for a socket of another kind.
bool peer_of(int fd, int& family, std::string& address)
{
    constexpr int family_internet = 0;
    constexpr int family_internet6 = 6;
    constexpr int family_local = 256;
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
        return false;
    }
    family = family_local;
    const std::uint8_t* v4 = nullptr;
    if (peer.ss_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a)) {
            v4 = a.s6_addr + 12;
        } else if (!IN6_IS_ADDR_LOOPBACK(&a)) {
            family = family_internet6;
            address.assign(reinterpret_cast<const char*>(a.s6_addr), sizeof a.s6_addr);
        }
    } else if (peer.ss_family == AF_INET) {
        v4 = reinterpret_cast<const std::uint8_t*>(
            &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr);
    } else if (peer.ss_family != AF_UNIX) {
        return false;
    }
    static const std::uint8_t loopback[4] = {127, 0, 0, 1};
    if (v4 != nullptr && std::memcmp(v4, loopback, 4) != 0) {
        family = family_internet;
        address.assign(reinterpret_cast<const char*>(v4), 4);
    }
    if (family == family_local) {
        char hostname[256] = {};
        if (::gethostname(hostname, sizeof hostname - 1) != 0) {
            return false;
        }
        address = hostname;
    }
    return true;
}

// The MIT-MAGIC-COOKIE-1 for display `number` of the server at the other end of `fd`, chosen
// from the Xauthority file exactly as the X library chooses its entry (libXau's best entry
// by address): the first entry for this server's family and address, or for any address
// (FamilyWild), and for this display or any, whose method is one the library knows, the
// first XDM-AUTHORIZATION-1 one before any MIT-MAGIC-COOKIE-1 one. Empty when the entry
// chosen is none or is not a MIT-MAGIC-COOKIE-1: the probe then sends no cookie, so that no
// server is ever sent one that the X library would not send it.
std::string cookie(int fd, int number)
{
    std::string path;
    if (const char* x = std::getenv("XAUTHORITY"); x != nullptr) {
        path = x;
    } else if (const char* home = std::getenv("HOME"); home != nullptr) {
        path = std::string(home) + "/.Xauthority";
    } else {
        return {};
    }
    int family = 0;
    std::string address;
    if (::access(path.c_str(), R_OK) != 0 || !peer_of(fd, family, address)) {
        return {};
    }
    std::FILE* f = std::fopen(path.c_str(), "rbe");
    if (f == nullptr) {
        return {};
    }
    const std::string display = std::to_string(number);
    const auto field = [f](std::string& out) {
        const int hi = std::fgetc(f);
        const int lo = std::fgetc(f);
        if (hi == EOF || lo == EOF) {
            return false;
        }
        out.assign(static_cast<std::size_t>(hi << 8 | lo), '\0');
        return out.empty() || std::fread(out.data(), 1, out.size(), f) == out.size();
    };
    // The methods the X library asks for, in its order of preference.
    static const char* const methods[] = {"XDM-AUTHORIZATION-1", "MIT-MAGIC-COOKIE-1"};
    constexpr int family_wild = 65535;
    std::size_t best = std::size(methods);
    std::string found;
    for (;;) {
        const int hi = std::fgetc(f);
        const int lo = std::fgetc(f);
        std::string entry_address;
        std::string entry_display;
        std::string name;
        std::string data;
        if (hi == EOF || lo == EOF || !field(entry_address) || !field(entry_display) ||
            !field(name) || !field(data)) {
            break;
        }
        const int entry_family = hi << 8 | lo;
        const bool server =
            entry_family == family_wild || (entry_family == family && entry_address == address);
        if (!server || (!entry_display.empty() && entry_display != display)) {
            continue;
        }
        std::size_t method = 0;
        while (method < best && name != methods[method]) {
            ++method;
        }
        if (method < best) {
            best = method;
            found = data;
            if (method == 0) {
                break;
            }
        }
    }
    std::fclose(f);
    return best == 1 ? found : std::string();
}

Answer answer_of(Ready r)
{
    switch (r) {
    case Ready::timed_out:
        return Answer::no_answer;
    case Ready::interrupted:
        return Answer::interrupted;
    default:
        return Answer::cannot_connect;
    }
}

} // namespace

Result probe(const std::string& display, int limit_ms)
{
    Result result;
    Place place;
    if (!parse(display, place)) {
        return result; // not probed: SDL reads it its own way
    }
    const Deadline d{Clock::now() + std::chrono::milliseconds(limit_ms)};
    Ready ready = Ready::failed;
    const int fd =
        place.local ? connect_local(place.number, d, ready)
                    : connect_to(reinterpret_cast<sockaddr*>(&place.tcp), place.tcp_len, d, ready);
    if (fd < 0) {
        result.answer = answer_of(ready);
        return result;
    }
    // The connection setup, little-endian, protocol 11.0, with the cookie when there is one.
    const std::string key = cookie(fd, place.number);
    const std::string method = key.empty() ? "" : "MIT-MAGIC-COOKIE-1";
    std::vector<std::uint8_t> setup = {'l', 0, 11, 0, 0, 0};
    put16(setup, method.size());
    put16(setup, key.size());
    put16(setup, 0);
    setup.insert(setup.end(), method.begin(), method.end());
    pad4(setup);
    setup.insert(setup.end(), key.begin(), key.end());
    pad4(setup);
    // Three QueryExtension requests right behind it: sequence numbers 1, 2 and 3.
    static const char* const extensions[] = {"DRI3", "DRI2", "NV-GLX"};
    for (const char* name : extensions) {
        const std::size_t n = std::strlen(name);
        put16(setup, 98); // opcode, and an unused byte
        put16(setup, 2 + (n + 3) / 4);
        put16(setup, n);
        put16(setup, 0);
        setup.insert(setup.end(), name, name + n);
        pad4(setup);
    }
    ready = write_all(fd, setup, d);
    std::uint8_t head[8];
    if (ready == Ready::ready) {
        ready = read_all(fd, head, sizeof head, d);
    }
    if (ready != Ready::ready) {
        ::close(fd);
        result.answer = ready == Ready::failed ? Answer::cannot_connect : answer_of(ready);
        return result;
    }
    result.answer = Answer::answered;
    if (head[0] == 1) {
        // Accepted: skip the rest of the reply, then read the three answers.
        const std::size_t rest = static_cast<std::size_t>(head[6] | head[7] << 8) * 4;
        std::vector<std::uint8_t> skip(rest);
        bool ok = read_all(fd, skip.data(), rest, d) == Ready::ready;
        for (std::size_t i = 0; ok && i < std::size(extensions); ++i) {
            std::uint8_t reply[32];
            ok = read_all(fd, reply, sizeof reply, d) == Ready::ready && reply[0] == 1;
            result.gpu = result.gpu || (ok && reply[8] != 0);
        }
    }
    ::close(fd);
    return result;
}

} // namespace xprobe
