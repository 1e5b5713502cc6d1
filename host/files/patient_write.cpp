// Writes that wait for slow readers in poll, woken by the signals, and whole regular writes.
#include "host/files/patient_write.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "host/process/signals.h"

namespace host {

int write_all(int fd, const void* data, std::size_t n, Patience patience)
{
    const char* p = static_cast<const char*>(data);
    bool bounded = patience == Patience::bounded;
    while (n > 0) {
        // A signal already noted (its wake-up taken, or about to be) is looked at at once;
        // otherwise the signals are looked at every quarter second too, whoever empties the
        // wake-up pipe.
        int timeout = bounded ? stall_ms : 250;
        if (!bounded && signal_noted()) {
            timeout = 0;
        }
        struct pollfd fds[2] = {{fd, POLLOUT, 0}, {bounded ? -1 : signal_fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) {
            return errno;
        }
        if (ready > 0 && fds[0].revents != 0) {
            // Ready: a pipe takes PIPE_BUF bytes without blocking. A terminal may still block;
            // a signal then interrupts the write (the handlers do not restart calls).
            const ssize_t w = ::write(fd, p, std::min<std::size_t>(n, PIPE_BUF));
            if (w < 0 && errno != EINTR && errno != EAGAIN) {
                return errno;
            }
            if (w > 0) {
                p += w;
                n -= static_cast<std::size_t>(w);
            }
            continue;
        }
        if (bounded) {
            if (ready == 0) {
                return ETIMEDOUT;
            }
            continue;
        }
        if (!signal_noted()) {
            if (ready > 0) {
                forget_stale_wakeups();
            }
            continue;
        }
        if (patience == Patience::until_signal) {
            return ECANCELED;
        }
        bounded = true;
    }
    return 0;
}

int write_regular(int fd, const void* data, std::size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return w < 0 ? errno : EIO;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

void fail_writes_past_size_limit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace host
