// Asking the terminal: the start-up queries and their answers, early, late or repeated, the
// terminal's size, and the mode chosen from them.
#include "host/terminal/terminal_query.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include "host/terminal/terminal_modes.h"

extern char** environ;

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// How long the terminal has to answer (a terminal that does not answer costs this once), and
// how long answers that come later are still told from keys.
constexpr int answer_timeout_ms = 200;
constexpr int remote_answer_timeout_ms = 1000;
constexpr auto late_answers = std::chrono::seconds(5);
// An answer is written at once, in one piece: what continues one begun comes with it or
// right after it (a network may cut it in two), never a key's time later.
constexpr auto answer_pieces = std::chrono::milliseconds(50);

int answer_timeout()
{
    const bool remote =
        std::getenv("SSH_TTY") != nullptr || std::getenv("SSH_CONNECTION") != nullptr;
    return remote ? remote_answer_timeout_ms : answer_timeout_ms;
}

bool has_word(const std::string& s, const char* word)
{
    return s.find(word) != std::string::npos;
}

bool starts_with(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

} // namespace

const char terminal_queries[] = "\033_Gi=9801,s=1,v=1,a=q,t=d,f=24;AAAA\033\\" // kitty
                                "\033[16t"                                     // cell size
                                "\033[>0q"                                     // name
                                "\033[c";                                      // attributes

std::string tmux_passthrough(const std::string& sequence)
{
    std::string out = "\033Ptmux;";
    for (const char c : sequence) {
        out += c;
        if (c == '\033') {
            out += c; // an Esc inside is doubled
        }
    }
    return out + "\033\\";
}

bool tmux_pane_place(const std::string& pane, int& top, int& left)
{
    // A pane's name is '%' and digits; anything else is not passed on.
    if (pane.size() < 2 || pane.size() > 12 || pane[0] != '%' ||
        pane.find_first_not_of("0123456789", 1) != std::string::npos) {
        return false;
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"tmux",       "display-message",          "-p",   "-t",
                          pane.c_str(), "#{pane_top} #{pane_left}", nullptr};
    pid_t pid = -1;
    const int spawned =
        ::posix_spawnp(&pid, "tmux", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    if (spawned == 0) {
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        for (;;) {
            const auto left_ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            struct pollfd p = {out[0], POLLIN, 0};
            if (left_ms <= 0 || ::poll(&p, 1, static_cast<int>(left_ms)) <= 0) {
                ::kill(pid, SIGKILL);
                break;
            }
            char buf[64];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0 || text.size() > 64) {
                break;
            }
            text.append(buf, static_cast<std::size_t>(n));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(out[0]);
    return std::sscanf(text.c_str(), "%d %d", &top, &left) == 2 && top >= 0 && left >= 0 &&
           top < 10000 && left < 10000;
}

void read_answers(std::string& bytes, TerminalAnswers& a)
{
    std::size_t i = 0;
    while (i < bytes.size() && !a.answered) {
        if (bytes[i] != '\033') {
            a.typed += bytes[i++];
            continue;
        }
        if (i + 1 >= bytes.size()) {
            break; // the rest has yet to come
        }
        if (bytes[i + 1] == '_' || bytes[i + 1] == 'P') { // an APC or DCS string, to ESC \.
            const std::size_t end = bytes.find("\033\\", i + 2);
            if (end == std::string::npos) {
                break;
            }
            const std::string body = bytes.substr(i + 2, end - i - 2);
            if (bytes[i + 1] == '_' && starts_with(body, "Gi=9801") && has_word(body, ";OK")) {
                a.kitty = true;
            } else if (bytes[i + 1] == 'P' && starts_with(body, ">|")) {
                a.name = body.substr(2, 64);
            }
            i = end + 2;
            continue;
        }
        if (bytes[i + 1] != '[') {
            a.typed += bytes[i++]; // an Esc key
            continue;
        }
        std::size_t j = i + 2;
        while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] < 0x40) {
            ++j;
        }
        if (j >= bytes.size()) {
            break;
        }
        if (bytes[j] < 0x20 || bytes[j] > 0x7E) {
            i = j; // a control key cuts the sequence short: what it began is dropped
            continue;
        }
        const std::string params = bytes.substr(i + 2, j - i - 2);
        const char final = bytes[j];
        if (final == 'c' && !params.empty() && params[0] == '?') {
            a.answered = true;
            std::size_t p = 1;
            bool first = true;
            while (p <= params.size()) {
                std::size_t q = params.find(';', p);
                if (q == std::string::npos) {
                    q = params.size();
                }
                if (!first && params.substr(p, q - p) == "4") {
                    a.sixel = true;
                }
                first = false;
                p = q + 1;
            }
        } else if (final == 't' && starts_with(params, "6;")) {
            int h = 0;
            int w = 0;
            if (std::sscanf(params.c_str(), "6;%d;%d", &h, &w) == 2 && h > 0 && w > 0 && h < 1000 &&
                w < 1000) {
                a.cell_height = h;
                a.cell_width = w;
            }
        }
        // Any other sequence (an arrow key, say) is no answer and no text either.
        i = j + 1;
    }
    bytes.erase(0, i);
}

TerminalAnswers ask_terminal(int in_fd, int out_fd, int timeout_ms, const std::string& queries)
{
    TerminalAnswers a;
    if (::write(out_fd, queries.data(), queries.size()) != static_cast<ssize_t>(queries.size())) {
        return a;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string bytes;
    while (!a.answered) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        struct pollfd p = {in_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        char buf[256];
        const ssize_t got = ::read(in_fd, buf, sizeof buf);
        if (got <= 0) {
            break;
        }
        bytes.append(buf, static_cast<std::size_t>(got));
        if (bytes.size() > 4096) {
            break; // no terminal answers at such length
        }
        read_answers(bytes, a);
    }
    // What came after the device attributes or was cut short: the late answers' to read.
    a.begun = bytes;
    return a;
}

TerminalSize size_of(int fd, const TerminalAnswers& answers)
{
    TerminalSize s;
    struct winsize w = {};
    if (::ioctl(fd, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 && w.ws_row > 0) {
        s.cols = w.ws_col;
        s.rows = w.ws_row;
        if (w.ws_xpixel > 0 && w.ws_ypixel > 0) {
            s.cell_width = w.ws_xpixel / w.ws_col;
            s.cell_height = w.ws_ypixel / w.ws_row;
        }
    }
    if (s.cell_height == 0 && answers.cell_height > 0) {
        s.cell_width = answers.cell_width;
        s.cell_height = answers.cell_height;
    }
    return s;
}

namespace {

// Terminals whose names say they show iTerm2's inline images.
bool inline_images_by_name(const std::string& name)
{
    return starts_with(name, "iTerm2") || starts_with(name, "WezTerm") ||
           starts_with(name, "mintty");
}

bool inline_images_by_program(const TerminalNames& n)
{
    for (const std::string* v : {&n.term_program, &n.lc_terminal}) {
        if (*v == "iTerm.app" || *v == "iTerm2" || *v == "WezTerm" || *v == "vscode" ||
            *v == "mintty") {
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

Terminal choose_graphics(const TerminalAnswers& answers, const TerminalNames& names)
{
    if (answers.kitty) {
        return Terminal::kitty;
    }
    if (inline_images_by_name(answers.name)) {
        return Terminal::iterm;
    }
    if (answers.sixel) {
        return Terminal::sixel;
    }
    if (inline_images_by_program(names)) {
        return Terminal::iterm;
    }
    if (!answers.answered) {
        if (has_word(names.term, "kitty") || names.kitty_window ||
            names.term_program == "ghostty") {
            return Terminal::kitty;
        }
        if (has_word(names.term, "mlterm") || has_word(names.term, "foot") ||
            has_word(names.term, "contour") || has_word(names.term, "yaft")) {
            return Terminal::sixel;
        }
    }
    return Terminal::symbols;
}

} // namespace

Terminal choose_terminal(Terminal asked, const TerminalAnswers& answers, const TerminalNames& names,
                         const TerminalSize& size)
{
    if (asked != Terminal::automatic) {
        return asked;
    }
    if (names.term.empty() || names.term == "dumb" || size.cols < 20 || size.rows < 8) {
        return Terminal::text;
    }
    // A picture is laid out in pixels: where the cell's size is not known, symbols.
    const Terminal graphics = choose_graphics(answers, names);
    return size.cell_height > 0 ? graphics : Terminal::symbols;
}

std::string LateAnswers::expect(const std::string& begun, Clock::time_point now)
{
    on_ = true;
    held_.clear();
    answers_ = {};
    until_ = now + late_answers;
    return keys(reinterpret_cast<const std::uint8_t*>(begun.data()), begun.size(), now);
}

std::string LateAnswers::keys(const std::uint8_t* in, std::size_t n, Clock::time_point now)
{
    std::string keys;
    if (!on_ || now >= until_) {
        keys += expire(now);
        on_ = false;
        return keys + std::string(reinterpret_cast<const char*>(in), n);
    }
    if (!held_.empty() && now >= held_until_) {
        keys += expire(now); // the answer begun was not continued in time: this is a key
    }
    const bool fresh = held_.empty();
    held_.append(reinterpret_cast<const char*>(in), n);
    for (;;) {
        read_answers(held_, answers_);
        keys += std::exchange(answers_.typed, {});
        if (!answers_.answered) {
            break;
        }
        answers_ = {}; // another may follow: a terminal that answers twice
    }
    if (!held_.empty() && fresh) {
        held_until_ = now + answer_pieces;
    }
    return keys;
}

std::string LateAnswers::expire(Clock::time_point now)
{
    std::string keys;
    if (!held_.empty() && (now >= held_until_ || now >= until_)) {
        if (held_ == "\033") {
            keys = held_; // the Esc key, alone
        }
        held_.clear(); // an answer cut short: its bytes are no keys
    }
    if (now >= until_) {
        on_ = false;
    }
    return keys;
}

int LateAnswers::due_in_ms(Clock::time_point now) const
{
    if (!on_) {
        return -1;
    }
    const auto at = held_.empty() ? until_ : std::min(until_, held_until_);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - now).count();
    return static_cast<int>(std::max<long long>(0, left));
}

TerminalAnswers ask_standard_output(std::string& typed, LateAnswers& late, bool tmux)
{
    std::string queries = terminal_queries;
    if (tmux) {
        // The terminal outside answers through tmux's passthrough, where it is on; tmux's
        // own answers would say nothing of it (and come first), so tmux itself is not asked.
        queries = tmux_passthrough("\033_Gi=9801,s=1,v=1,a=q,t=d,f=24;AAAA\033\\") +
                  tmux_passthrough("\033[>0q") + tmux_passthrough("\033[c");
    }
    struct stat in = {};
    struct stat out = {};
    if (::fstat(STDOUT_FILENO, &out) != 0) {
        return {};
    }
    if (::isatty(STDIN_FILENO) == 1 && ::fstat(STDIN_FILENO, &in) == 0 &&
        in.st_rdev == out.st_rdev) {
        if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) {
            return {};
        }
        TerminalAnswers a = ask_terminal(STDIN_FILENO, STDOUT_FILENO, answer_timeout(), queries);
        typed = a.typed + late.expect(a.begun);
        return a;
    }
    const char* name = ::ttyname(STDOUT_FILENO);
    if (name == nullptr) {
        return {};
    }
    const int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    TerminalAnswers a;
    struct termios before;
    if (::tcgetpgrp(fd) == ::getpgrp() && ::tcgetattr(fd, &before) == 0) {
        struct termios quiet = before;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        quiet.c_cc[VMIN] = 1;
        quiet.c_cc[VTIME] = 0;
        keep_modes(fd, before); // put back by a signal that ends the program meanwhile
        if (::tcsetattr(fd, TCSANOW, &quiet) == 0) {
            a = ask_terminal(fd, fd, answer_timeout(), queries);
            ::tcsetattr(fd, TCSANOW, &before);
        }
        forget_modes(fd);
    }
    ::close(fd);
    return a; // what was typed there was meant for the shell, not for the program
}

} // namespace host
