// The composed screen in a terminal: sixel or kitty graphics, or Unicode symbols, redrawn in
// place above the console's last two lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/headless/mirror.h"
#include "host/process/settings.h"
#include "machine/machine.h"

namespace host {

// What a terminal said about itself in answer to the start-up queries.
struct TerminalAnswers {
    bool answered = false; // the device-attributes answer came: the end of all answers
    bool sixel = false;    // it lists sixel graphics (attribute 4)
    bool kitty = false;    // it took the kitty graphics query
    int cell_width = 0;    // a character cell in pixels; 0: not said
    int cell_height = 0;
    std::string typed; // bytes that were no answer: keys typed meanwhile
    std::string begun; // an answer begun and not finished when the wait ended
};

// Reads the answers in `bytes` (as many as have come); an answer cut short stays in `bytes`
// for the next call. Pure, for tests.
void read_answers(std::string& bytes, TerminalAnswers& a);

// The queries: kitty graphics, the cell size, then primary device attributes, which every
// terminal answers last.
extern const char terminal_queries[];

// Asks the terminal on `out_fd` and reads the answers from `in_fd` (in the modes it is in)
// until the device attributes come or `timeout_ms` has passed.
TerminalAnswers ask_terminal(int in_fd, int out_fd, int timeout_ms);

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
};

// How `auto` and the other settings come out for a terminal: `text` where it could not show
// a picture (TERM unset or dumb, too small), `kitty` or `sixel` where it said so (or, when it
// did not answer, where TERM or TERM_PROGRAM names a terminal known to), `symbols` elsewhere;
// a picture that does not fit becomes symbols. A setting other than `auto` is kept. Pure.
Terminal choose_terminal(Terminal asked, const TerminalAnswers& answers, const TerminalNames& names,
                         const TerminalSize& size);

// Draws the picture and the console's last two lines (the mirror's previous line and the one
// being written) in an area of the terminal that it keeps, going back to its top each time.
class TerminalScreen {
public:
    TerminalScreen(Output& out, Terminal mode, const TerminalSize& size);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Shows what changed. The picture is drawn when the screens changed, at once when
    // `at_wait`, otherwise when it is due: at most a few times a second, and never more often
    // than keeps its cost a few per cent of the time (a flat-out drawing stays fast).
    void present(const machine::Machine& m, const Mirror& mirror, bool at_wait);

    // Milliseconds until a picture that is waiting is due; -1 when none waits. A backend's
    // wait returns by then, so that the picture is shown.
    int due_in_ms() const;

    // The area is lost (the shell wrote below it while the program was stopped): the next
    // `present` starts a new one below the cursor, picture and all.
    void forget();

    // The cursor goes below the area, on a line of its own, for a line on standard error or
    // the end of the program; the next `present` starts a new area.
    void leave(const Mirror& mirror);

    // The picture is Unicode symbols, in which drawn text cannot be read.
    bool shows_symbols() const
    {
        return mode_ == Terminal::symbols;
    }

    // Rows the picture takes.
    int picture_rows() const
    {
        return picture_rows_;
    }

    // The encoded picture alone, for tests and benchmarks: the frame as the terminal gets it.
    std::string encode(const std::uint8_t* rgb);

private:
    void render(const machine::Machine& m, const Mirror& mirror, bool picture);
    std::string sixel(const std::uint8_t* rgb);
    std::string kitty(const std::uint8_t* rgb);
    std::string symbols(const std::uint8_t* rgb);

    Output& out_;
    Terminal mode_;
    TerminalSize size_;
    int scale_ = 1; // the picture's whole zoom factor (sixel, kitty)
    int picture_rows_ = 0;
    int picture_cols_ = 0;    // symbols: the canvas's width in cells
    bool placed_ = false;     // the area exists and the cursor is in it
    int cursor_row_ = 0;      // the cursor's row, counted from the area's top
    int reserved_ = 0;        // rows made room for below the top
    bool stale_ = true;       // the screens changed since the picture was drawn
    bool drawn_ = false;      // a picture is in the area
    bool waited_ = false;     // the program has waited for a key: pictures are due from now
    std::string shown_lines_; // the lines as last drawn
    std::chrono::steady_clock::time_point due_{};
    // The encoders of libsixel and libchafa, from their module; the symbols' canvas.
    const struct TerminalCodecs* codecs_ = nullptr;
    struct SymbolsCanvas* canvas_ = nullptr;
};

// Answers that come on standard input after the wait for them are no keys: until the device
// attributes have come, or a few seconds have passed, they are taken out of what is read.
class LateAnswers {
public:
    // Starts taking them out; `begun` is an answer that had begun when the wait ended.
    void expect(const std::string& begun);
    bool expecting() const
    {
        return on_;
    }
    // The keys among `n` bytes read on standard input.
    std::string keys(const std::uint8_t* in, std::size_t n);

private:
    bool on_ = false;
    std::string held_;
    TerminalAnswers answers_;
    std::chrono::steady_clock::time_point until_{};
};

// The screen for the terminal on standard output, as `asked` and as the terminal says it can
// (asked on standard input when that is the same terminal, already in the program's modes;
// otherwise on the terminal itself, briefly without its echo, and only from the foreground);
// null for the text mirror alone. Keys typed while it answered are left in `typed`; when it
// was asked on standard input and has not answered yet, `late` expects its answers there.
// It has 200 ms to answer (a second over SSH).
std::unique_ptr<TerminalScreen> open_terminal_screen(Output& out, Terminal asked,
                                                     std::string& typed, LateAnswers& late);

} // namespace host
