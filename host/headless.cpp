// The headless backend: keys from standard input, the text screen mirrored to standard output
// as UTF-8, the composed screen saved as PNG at every wait.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "host/backend.h"
#include "host/output_file.h"
#include "host/png.h"
#include "host/settings.h"
#include "host/signals.h"
#include "machine/compose.h"
#include "machine/sjis.h"

namespace host {

namespace {

// Terminal modes to put back, and the program's own; static so that the signal handlers can
// reach them.
struct termios saved_modes;
struct termios raw_modes;
volatile std::sig_atomic_t modes_saved = 0;

void restore_modes()
{
    if (modes_saved) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
    }
}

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
    restore_modes();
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
// SIGTERM and SIGHUP are the machine's, host/signals.h; SIGPIPE and SIGXFSZ are ignored, so
// that writes fail instead). Those the program was started with ignored stay ignored.
void restore_modes_on_fatal_signals()
{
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

// Ctrl-Z: the shell gets the terminal back as it was while the program is stopped, and the
// program gets its own modes again when it goes on.
void on_suspend(int)
{
    const int saved_errno = errno;
    restore_modes();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr); // the handler runs with it blocked
    std::raise(SIGTSTP); // stops here until SIGCONT
    std::signal(SIGTSTP, on_suspend);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_modes);
    errno = saved_errno;
}

class Headless final : public Backend {
public:
    explicit Headless(const Settings& s) : snapshot_(s.snapshot)
    {
        out_is_tty_ = ::isatty(STDOUT_FILENO) == 1;
        in_write_only_ = (::fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE) == O_WRONLY;
        to_utf8_ = ::iconv_open("UTF-8", "EUC-JP");
        // A reader that went away must not kill the program; the mirror just stops.
        std::signal(SIGPIPE, SIG_IGN);
        fail_writes_past_size_limit();
        catch_signals();
        if (::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &saved_modes) == 0) {
            modes_saved = 1;
            restore_modes_on_fatal_signals();
            // Key by key, without the terminal's echo: the console echoes what it accepts.
            // Ctrl-C still raises SIGINT, the STOP key, and leaves the keys typed before it.
            raw_modes = saved_modes;
            raw_modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            raw_modes.c_lflag |= NOFLSH;
            raw_modes.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
            raw_modes.c_cc[VMIN] = 1;
            raw_modes.c_cc[VTIME] = 0;
            ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_modes);
            std::signal(SIGTSTP, on_suspend);
        }
    }

    ~Headless() override
    {
        if (to_utf8_ != reinterpret_cast<iconv_t>(-1)) {
            ::iconv_close(to_utf8_);
        }
    }

    bool open_display(std::string&) override
    {
        return true;
    }

    void pump(machine::Machine& m, int timeout_ms) override
    {
        // Without room for keys, or after the end of input, only the signals are waited for,
        // so that a timed wait still sleeps.
        const bool want_keys = !m.keys_closed && keybuf::space(m.keys) > 0;
        // A descriptor open for writing only never polls readable: its read fails at once.
        const bool read_now = want_keys && in_write_only_;
        struct pollfd p[2] = {{signal_fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int ready = ::poll(p, want_keys && !read_now ? 2 : 1, read_now ? 0 : timeout_ms);
        take_signals(m);
        if (!read_now && (ready <= 0 || !want_keys || p[1].revents == 0)) {
            return; // timed out, interrupted, or no key: the caller looks again
        }
        std::uint8_t buf[keybuf::capacity];
        const ssize_t n = ::read(STDIN_FILENO, buf, keybuf::space(m.keys));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (n <= 0) {
            // The end of input, or a read error (a directory, a descriptor not open for
            // reading), which the end then names.
            m.keys_error = n < 0 ? errno : 0;
            m.keys_closed = true;
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            // A terminal's erase key (usually DEL) is the machine's backspace.
            const bool erase = modes_saved && buf[i] == saved_modes.c_cc[VERASE];
            keybuf::push(m.keys, erase ? std::uint8_t{0x08} : buf[i]);
        }
    }

    void present(machine::Machine& m) override
    {
        mirror(m.echo);
        for (; m.beeps > 0; --m.beeps) {
            if (out_is_tty_) {
                emit("\a", 1);
            }
        }
        m.dirty = false;
    }

    void waiting(machine::Machine& m) override
    {
        present(m);
        if (snapshot_.empty() || snapshot_failed_) {
            return;
        }
        static std::uint8_t rgb[compose::frame_bytes];
        compose::frame(m, rgb);
        std::string error;
        if (!write_png(snapshot_, rgb, gvram::width, gvram::height, error)) {
            std::fprintf(stderr, "edamaru: PC98_SNAPSHOT: %s; no more snapshots\n",
                         error.c_str());
            snapshot_failed_ = true;
        }
    }

    void close(machine::Machine& m) override
    {
        closing_ = true;
        present(m);
        if (column_ > 0) {
            emit("\n", 1);
        }
        restore_modes();
    }

private:
    // Writes to the real standard output; a failure (closed, broken pipe) stops the mirror,
    // and so does a reader that keeps the program waiting when a signal asks it to act, or
    // takes nothing for a while at exit: the mirror is dropped, never the program's answer.
    void emit(const char* s, std::size_t n)
    {
        if (!out_failed_ && write_all(STDOUT_FILENO, s, n,
                                      closing_ ? Patience::bounded : Patience::until_signal) != 0) {
            out_failed_ = true;
        }
    }

    // One character of the text screen as UTF-8.
    void emit_char(const sjis::Char& c)
    {
        char out[8];
        std::size_t n = 0;
        if (!c.valid) {
            n = 3;
            std::memcpy(out, "\xEF\xBF\xBD", 3); // U+FFFD
        } else if (!c.wide && c.code < 0x80) {
            out[0] = static_cast<char>(c.code);
            n = 1;
        } else if (!c.wide) {
            // JIS X 0201 katakana 0xA1-0xDF are U+FF61-U+FF9F.
            const unsigned u = 0xFF61 + (c.code - 0xA1u);
            out[0] = static_cast<char>(0xE0 | (u >> 12));
            out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (u & 0x3F));
            n = 3;
        } else {
            char in[2] = {static_cast<char>((c.code >> 8) | 0x80),
                          static_cast<char>((c.code & 0xFF) | 0x80)};
            char* ip = in;
            char* op = out;
            std::size_t il = 2;
            std::size_t ol = sizeof out;
            if (to_utf8_ == reinterpret_cast<iconv_t>(-1) ||
                ::iconv(to_utf8_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
                std::memcpy(out, "\xEF\xBF\xBD", 3);
                n = 3;
            } else {
                n = sizeof out - ol;
            }
        }
        emit(out, n);
        ++column_;
    }

    void mirror(machine::Echo& e)
    {
        std::size_t i = 0;
        while (i < e.count) {
            const std::uint8_t b = e.bytes[i];
            if (b == '\n') {
                emit("\n", 1);
                column_ = 0;
                ++i;
            } else if (b == '\r') {
                ++i; // the console's CR LF is one line end here
            } else if (b == '\f') {
                if (column_ > 0) {
                    emit("\n", 1);
                }
                column_ = 0;
                ++i;
            } else if (b == '\b') {
                emit("\b \b", 3);
                column_ = column_ > 0 ? column_ - 1 : 0;
                ++i;
            } else {
                const sjis::Char c = sjis::decode(e.bytes.data() + i, e.count - i);
                emit_char(c);
                i += c.length;
            }
        }
        e.count = 0;
    }

    std::string snapshot_;
    bool snapshot_failed_ = false;
    bool out_is_tty_ = false;
    bool in_write_only_ = false;
    bool out_failed_ = false;
    bool closing_ = false;
    int column_ = 0;
    iconv_t to_utf8_;
};

} // namespace

std::unique_ptr<Backend> make_headless(const Settings& s)
{
    return std::make_unique<Headless>(s);
}

} // namespace host
