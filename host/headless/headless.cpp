// The headless backend: keys from standard input, the text screen mirrored to standard output
// as UTF-8 (in a terminal with the composed screen drawn above it), the composed screen saved
// as PNG at every wait.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "host/backend.h"
#include "host/headless/mirror.h"
#include "host/files/patient_write.h"
#include "host/files/snapshot.h"
#include "host/process/settings.h"
#include "host/process/signals.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_modes.h"
#include "host/terminal/terminal_screen.h"

namespace host {

namespace {

// The program's own terminal modes, static so that the Ctrl-Z handler can reach them (those to
// put back are host/terminal/terminal_modes.h's).
struct termios raw_modes;
volatile std::sig_atomic_t resumed = 0; // taken up again after Ctrl-Z: the shell had the terminal

// Ctrl-Z: the shell gets the terminal back as it was while the program is stopped, and the
// program gets its own modes again when it goes on.
void on_suspend(int)
{
    const int saved_errno = errno;
    restore_kept_modes();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr); // the handler runs with it blocked
    std::raise(SIGTSTP);                        // stops here until SIGCONT
    std::signal(SIGTSTP, on_suspend);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_modes);
    resumed = 1;
    errno = saved_errno;
}

class Headless final : public Backend {
public:
    explicit Headless(const Settings& s) : snapshot_(s.snapshot)
    {
        out_is_tty_ = ::isatty(STDOUT_FILENO) == 1;
        struct stat o = {};
        struct stat e = {};
        same_file_ = ::fstat(STDOUT_FILENO, &o) == 0 && ::fstat(STDERR_FILENO, &e) == 0 &&
                     o.st_dev == e.st_dev && o.st_ino == e.st_ino;
        in_write_only_ = (::fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE) == O_WRONLY;
        // A reader that went away must not kill the program; the mirror just stops.
        std::signal(SIGPIPE, SIG_IGN);
        fail_writes_past_size_limit();
        catch_signals();
        struct termios saved_modes;
        if (::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &saved_modes) == 0) {
            keep_modes(STDIN_FILENO, saved_modes);
            erase_ = saved_modes.c_cc[VERASE];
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
            typed_text_ = std::make_unique<TypedText>(locale_codeset());
        }
        if (out_is_tty_) {
            std::string typed; // keys typed while the terminal was asked what it can show
            screen_ = open_terminal_screen(out_, s.terminal, typed, late_answers_);
            if (typed_text_) {
                typed_text_->feed(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size(),
                                  keys_);
            }
        }
        mirror_ = std::make_unique<Mirror>(out_, screen_ == nullptr);
    }

    bool open_display(std::string&) override
    {
        return true;
    }

    void pump(machine::Machine& m, int timeout_ms) override
    {
        // Without room for keys, or after the end of input, only the signals are waited for,
        // so that a timed wait still sleeps.
        if (hand_keys(m)) {
            return; // keys decoded before are in the buffer now: the caller takes them
        }
        const bool want_keys = !requests.keys_closed && keybuf::space(m.keys) > 0 && keys_.empty();
        // A descriptor open for writing only never polls readable: its read fails at once.
        const bool read_now = want_keys && in_write_only_;
        if (screen_ != nullptr && screen_->due_in_ms() >= 0) {
            // A picture waits: back by the time it is due, so that it is shown.
            const int due = screen_->due_in_ms();
            timeout_ms = timeout_ms < 0 ? due : std::min(timeout_ms, due);
        }
        if (timeout_ms == 0 && !want_keys && !signal_noted()) {
            return; // a look in passing (flat out) with nothing to take: no call at all
        }
        const int answers_due = typed_text_ ? late_answers_.due_in_ms() : -1;
        if (answers_due >= 0) {
            // An answer begun is given up, or the late answers' time ends, by then.
            timeout_ms = timeout_ms < 0 ? answers_due : std::min(timeout_ms, answers_due);
        }
        struct pollfd p[2] = {{signal_fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int ready = ::poll(p, want_keys && !read_now ? 2 : 1, read_now ? 0 : timeout_ms);
        take_signals(requests, m, ready > 0 && p[0].revents != 0);
        if (answers_due >= 0 && ready == 0) {
            // Nothing came: an Esc alone is a key now, an answer cut short is dropped.
            const std::string k = late_answers_.expire();
            typed_text_->feed(reinterpret_cast<const std::uint8_t*>(k.data()), k.size(), keys_);
            if (hand_keys(m)) {
                return;
            }
        }
        if (!read_now && (ready <= 0 || !want_keys || p[1].revents == 0)) {
            return; // timed out, interrupted, or no key: the caller looks again
        }
        std::uint8_t buf[keybuf::capacity];
        const ssize_t n = ::read(STDIN_FILENO, buf, keybuf::space(m.keys));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (n <= 0) {
            if (typed_text_) {
                typed_text_->end();
            }
            // The end of input, or a read error (a directory, a descriptor not open for
            // reading), which the end then names.
            requests.keys_error = n < 0 ? errno : 0;
            requests.keys_closed = true;
            return;
        }
        if (typed_text_ && late_answers_.expecting()) {
            // The terminal's answers to the start-up queries, come late, are no keys.
            const std::string k = late_answers_.keys(buf, static_cast<std::size_t>(n));
            typed_text_->feed(reinterpret_cast<const std::uint8_t*>(k.data()), k.size(), keys_);
        } else if (typed_text_) {
            // A terminal's bytes are text in the locale's character set.
            typed_text_->feed(buf, static_cast<std::size_t>(n), keys_);
        } else {
            keys_.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
        }
        hand_keys(m);
    }

    void present(machine::Machine& m) override
    {
        show(m, false);
    }

    void waiting(machine::Machine& m) override
    {
        // The drawn text (the question) as a line wherever no picture shows it, after what
        // the console wrote before it.
        mirror_->take(feed.echo);
        if (screen_ != nullptr) {
            screen_->note_drawn(m, feed.drawn_text);
        }
        mirror_->take_drawn(feed.drawn_text, screen_ == nullptr || screen_->shows_symbols());
        show(m, true);
        if (snapshot_.empty() || snapshot_failed_) {
            return;
        }
        std::string error;
        if (!write_snapshot(m, snapshot_, error)) {
            flush_mirror(m);
            std::fprintf(stderr, "edamaru: PC98_SNAPSHOT: %s; no more snapshots\n", error.c_str());
            snapshot_failed_ = true;
        }
    }

    void flush_mirror(machine::Machine& m) override
    {
        mirror_->take(feed.echo);
        if (screen_ != nullptr) {
            screen_->present(m, *mirror_, false);
            screen_->leave(*mirror_);
        } else if (same_file_) {
            mirror_->break_line();
        }
        out_.flush();
    }

    void close(machine::Machine& m) override
    {
        out_.set_closing(); // the last writes wait for a stuck reader only so long
        // The last picture left in the terminal is the machine's last screen (graphics off
        // after the question, as the window shows it), with the lines brought up to date.
        mirror_->take(feed.echo);
        if (screen_ != nullptr) {
            screen_->present(m, *mirror_, true);
            machine::take_changed(m);
            screen_->leave(*mirror_);
        }
        ring(m);
        mirror_->finish();
        out_.flush();
        restore_kept_modes();
    }

private:
    void show(machine::Machine& m, bool at_wait)
    {
        mirror_->take(feed.echo);
        if (resumed) {
            resumed = 0;
            if (screen_ != nullptr) {
                screen_->forget();
            } else if (out_is_tty_) {
                mirror_->redraw();
            }
        }
        if (screen_ != nullptr) {
            screen_->present(m, *mirror_, at_wait);
        }
        ring(m);
        out_.flush(); // the text since the last look, in one write
        machine::take_changed(m);
    }

    void ring(machine::Machine& m)
    {
        for (; m.beeps > 0; --m.beeps) {
            if (out_is_tty_) {
                out_.write("\a", 1);
            }
        }
    }

    // Keys decoded and not yet taken go into the machine's buffer as far as it has room;
    // true when any did.
    bool hand_keys(machine::Machine& m)
    {
        std::size_t i = 0;
        for (; i < keys_.size() && keybuf::space(m.keys) > 0; ++i) {
            // A terminal's erase key (usually DEL) is the machine's backspace.
            const auto b = static_cast<std::uint8_t>(keys_[i]);
            const bool erase = b == erase_;
            keybuf::push(m.keys, erase ? std::uint8_t{0x08} : b);
        }
        keys_.erase(0, i);
        return i > 0;
    }

    std::string snapshot_;
    int erase_ = -1; // the keys' terminal's erase character; none when they come from no terminal
    bool snapshot_failed_ = false;
    bool out_is_tty_ = false;
    bool same_file_ = false; // standard output and standard error go to one file
    Output out_;
    std::unique_ptr<Mirror> mirror_;
    std::unique_ptr<TerminalScreen> screen_;
    std::unique_ptr<TypedText> typed_text_;
    LateAnswers late_answers_;
    std::string keys_; // keys decoded, waiting for room in the machine's buffer
    bool in_write_only_ = false;
};

} // namespace

std::unique_ptr<Backend> make_headless(const Settings& s)
{
    return std::make_unique<Headless>(s);
}

} // namespace host
