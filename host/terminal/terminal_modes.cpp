// The terminals' modes to put back, and the handlers that put them back when a signal ends the
// program.
#include "host/terminal/terminal_modes.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>
#include <vector>

namespace host {

namespace {

// A terminal whose modes are to be put back; `fd` is set last and cleared first, so that a
// handler never reads a slot half written.
struct Kept {
    struct termios modes;
    volatile std::sig_atomic_t fd = -1;
};

Kept kept[2];

// What each signal did before the program took it over, to be put back before it is raised
// again.
struct sigaction previous_actions[NSIG];

// A signal that ends the program by default must not leave the terminal without its echo.
// Only async-signal-safe calls: the modes back, the signal's own action back (the default,
// or a sanitizer's), and the signal raised again; it is delivered once this handler returns,
// so that the status and a core dump stay as the signal's own. A fault of the program's own
// (a bad address, say) that another handler was there for is not raised again: the faulting
// instruction runs again on return and faults for that handler, with the fault's own details.
void on_fatal_signal(int sig, siginfo_t* info, void*)
{
    const int saved_errno = errno;
    restore_kept_modes();
    const struct sigaction& previous = previous_actions[sig];
    ::sigaction(sig, &previous, nullptr);
    const bool sent = info == nullptr || info->si_code <= 0; // by kill, raise, sigqueue
    const bool to_default = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL;
    if (sent || to_default) {
        ::raise(sig);
    }
    errno = saved_errno;
}

// Every signal whose default action ends the process and that is not taken otherwise (SIGINT,
// SIGTERM and SIGHUP are the machine's, host/process/signals.h; SIGPIPE and SIGXFSZ are
// ignored, so that writes fail instead). Those the program was started with ignored stay
// ignored. Once: a second call would take its own handler for the signal's own action.
void restore_modes_on_fatal_signals()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    std::vector<int> fatal = {SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,    SIGFPE,
                              SIGSEGV, SIGUSR1, SIGUSR2, SIGALRM,   SIGSTKFLT, SIGIO,
                              SIGPROF, SIGSYS,  SIGXCPU, SIGVTALRM, SIGPWR};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        fatal.push_back(sig);
    }
    struct sigaction sa = {};
    sa.sa_sigaction = on_fatal_signal;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    for (const int sig : fatal) {
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) != 0 ||
            ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN)) {
            continue;
        }
        previous_actions[sig] = old;
        ::sigaction(sig, &sa, nullptr);
    }
}

} // namespace

void keep_modes(int fd, const struct termios& saved)
{
    restore_modes_on_fatal_signals();
    for (Kept& k : kept) {
        if (k.fd < 0 || k.fd == fd) {
            k.fd = -1;
            k.modes = saved;
            k.fd = fd;
            return;
        }
    }
}

void forget_modes(int fd)
{
    for (Kept& k : kept) {
        if (k.fd == fd) {
            k.fd = -1;
        }
    }
}

void restore_kept_modes()
{
    for (const Kept& k : kept) {
        if (const int fd = k.fd; fd >= 0) {
            ::tcsetattr(fd, TCSANOW, &k.modes);
        }
    }
}

} // namespace host
