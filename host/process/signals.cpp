// The signals that become machine events, noted by their handlers and handed to the machine
// in `pump` (SIGINT, once a `pump` has handed it the machine, sets its STOP line itself).
#include "host/process/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <type_traits>
#include <unistd.h>

namespace host {

namespace {

volatile std::sig_atomic_t stop_signalled = 0;
// The machine whose STOP line SIGINT sets, from the first `take_signals` on; a lock-free
// atomic, so that the handler may read it (the line itself is one too: machine/machine.h).
std::atomic<machine::Machine*> stop_line{nullptr};
static_assert(std::atomic<machine::Machine*>::is_always_lock_free);
static_assert(std::is_same_v<std::sig_atomic_t, int>, "STOP's line is an int the handler sets");
volatile std::sig_atomic_t end_signal = 0;
volatile std::sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

void on_signal(int sig)
{
    const int saved_errno = errno;
    if (sig == SIGINT) {
        if (machine::Machine* m = stop_line.load(std::memory_order_relaxed)) {
            machine::press_stop(*m);
        } else {
            stop_signalled = 1;
        }
    } else if (sig == SIGWINCH) {
        resized = 1;
    } else {
        end_signal = sig;
    }
    if (wake_pipe[1] >= 0) {
        const char b = 0;
        [[maybe_unused]] const ssize_t w = ::write(wake_pipe[1], &b, 1);
    }
    errno = saved_errno;
}

} // namespace

void catch_signals()
{
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
    }
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // One the program was started with ignored stays so: SIGHUP under nohup, SIGINT in
        // a background job of a shell without job control.
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
            old.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(sig, &sa, nullptr);
    }
}

void catch_resize()
{
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, nullptr);
}

bool take_resize()
{
    if (resized == 0) {
        return false;
    }
    resized = 0;
    return true;
}

int signal_fd()
{
    return wake_pipe[0];
}

bool signal_noted()
{
    machine::Machine* m = stop_line.load(std::memory_order_relaxed);
    return stop_signalled != 0 || end_signal != 0 || (m != nullptr && machine::stop_pending(*m));
}

void forget_stale_wakeups()
{
    char drain[64];
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
    if (signal_noted() && wake_pipe[1] >= 0) {
        const char b = 0;
        [[maybe_unused]] const ssize_t w = ::write(wake_pipe[1], &b, 1);
    }
}

void take_signals(Requests& r, machine::Machine& m, bool woken)
{
    stop_line.store(&m, std::memory_order_relaxed);
    if (!woken && !signal_noted()) {
        return; // nothing noted and no wake-up seen: nothing to empty
    }
    char drain[64];
    while (wake_pipe[0] >= 0 && ::read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
    if (end_signal != 0) {
        r.end_signal = end_signal;
    }
    if (stop_signalled != 0) {
        stop_signalled = 0;
        machine::press_stop(m);
    }
}

} // namespace host
