// Asking the terminal what it can show: the start-up queries, their answers (also those that
// come late, among the keys), its size, and the mode chosen from all that.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/process/settings.h"

namespace host {

// What a terminal said about itself in answer to the start-up queries.
struct TerminalAnswers {
    bool answered = false; // the device-attributes answer came: the end of all answers
    bool sixel = false;    // it lists sixel graphics (attribute 4)
    bool kitty = false;    // it took the kitty graphics query
    int cell_width = 0;    // a character cell in pixels; 0: not said
    int cell_height = 0;
    std::string name;  // its name and version, as it answers XTVERSION ("XTerm(390)")
    std::string typed; // bytes that were no answer: keys typed meanwhile
    std::string begun; // an answer begun and not finished when the wait ended
};

// Reads the answers in `bytes` (as many as have come, up to the device attributes); an
// answer cut short stays in `bytes` for the next call, and so does what follows the device
// attributes. Pure, for tests.
void read_answers(std::string& bytes, TerminalAnswers& a);

// The queries: kitty graphics, the cell size, the terminal's name, then primary device
// attributes, which every terminal answers last.
extern const char terminal_queries[];

// The same queries for the terminal outside tmux, each wrapped for tmux's passthrough.
std::string tmux_passthrough(const std::string& sequence);

// The place of tmux's pane `pane` ("%N", as TMUX_PANE says) in the terminal outside, in
// cells from its top-left corner, as tmux itself tells it; false when it does not.
bool tmux_pane_place(const std::string& pane, int& top, int& left);

// Asks the terminal on `out_fd` and reads the answers from `in_fd` (in the modes it is in)
// until the device attributes come or `timeout_ms` has passed. `queries`: what is sent.
TerminalAnswers ask_terminal(int in_fd, int out_fd, int timeout_ms, const std::string& queries);

// The terminal as the picture needs it: its size in cells and a cell's size in pixels.
struct TerminalSize {
    int cols = 80;
    int rows = 24;
    int cell_width = 0; // 0: not known
    int cell_height = 0;
};

// The size of the terminal on `fd` (TIOCGWINSZ), the cell size from `answers` where the
// kernel does not know it.
TerminalSize size_of(int fd, const TerminalAnswers& answers);

// The environment's say, for `choose_terminal`.
struct TerminalNames {
    std::string term;          // TERM
    std::string term_program;  // TERM_PROGRAM
    bool kitty_window = false; // KITTY_WINDOW_ID set
    std::string lc_terminal;   // LC_TERMINAL (iTerm2 sets it, and ssh may pass it on)
};

// How `auto` and the other settings come out for a terminal: `text` where it could not show
// a picture (TERM unset or dumb, too small); where its answers say which graphics it has,
// those: kitty's, the iTerm2 inline images where its name is one that has them (iTerm2,
// WezTerm, mintty), else sixel; where they say none, TERM_PROGRAM or LC_TERMINAL naming a
// terminal with inline images (iTerm.app, WezTerm, vscode, mintty); when it did not answer,
// TERM or TERM_PROGRAM naming a terminal known to have kitty's or sixel; `symbols` elsewhere.
// A setting other than `auto` is kept. Pure.
Terminal choose_terminal(Terminal asked, const TerminalAnswers& answers, const TerminalNames& names,
                         const TerminalSize& size);

// Answers that come on standard input after the wait for them are no keys: for a few
// seconds after the queries, every complete answer that comes (late, or a second time) is
// taken out of what is read. An answer begun and not completed in the read that began it
// (or in one that follows at once) is dropped when the next key comes or the window closes;
// keys are never held back.
class LateAnswers {
public:
    using Clock = std::chrono::steady_clock;

    // Starts the window; `begun` is what came after the start-up wait's last answer (an
    // answer begun, or more answers and keys); returns the keys among it.
    std::string expect(const std::string& begun, Clock::time_point now = Clock::now());
    bool expecting() const
    {
        return on_;
    }
    // The keys among `n` bytes read on standard input at `now`.
    std::string keys(const std::uint8_t* in, std::size_t n, Clock::time_point now = Clock::now());
    // At a wait in which nothing came: an answer begun and not continued is given up (a lone
    // Esc is a key, returned), and the window ends when its time is over.
    std::string expire(Clock::time_point now = Clock::now());
    // Milliseconds until `expire` has something to do; -1 when nothing waits.
    int due_in_ms(Clock::time_point now = Clock::now()) const;

private:
    bool on_ = false;
    std::string held_; // an answer begun
    Clock::time_point held_until_{};
    TerminalAnswers answers_;
    Clock::time_point until_{};
};

// The answers of the terminal on standard output, asked on standard input when that is the
// same terminal (already in the program's modes), otherwise on the terminal itself, briefly
// without its echo, and only from the foreground. Keys typed while it answered are left in
// `typed`; when it was asked on standard input, `late` takes its later answers out of the
// keys. Under tmux (`tmux` set) the queries go to the terminal outside it, through tmux's
// passthrough. It has 200 ms to answer (a second over SSH).
TerminalAnswers ask_standard_output(std::string& typed, LateAnswers& late, bool tmux);

} // namespace host
