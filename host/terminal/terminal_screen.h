// The composed screen in a terminal: the picture (host/terminal/terminal_picture.h) redrawn in
// place above the console's last two lines, laid out anew when the terminal is resized.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "host/headless/mirror.h"
#include "host/process/settings.h"
#include "host/terminal/terminal_picture.h"
#include "host/terminal/terminal_query.h"
#include "machine/machine.h"

namespace host {

// Where the picture is sent: straight to the terminal, or through tmux's passthrough to the
// terminal outside it, at the pane's place there.
struct TerminalRoute {
    bool tmux = false;        // under tmux
    bool passthrough = false; // the picture goes through its passthrough
    int pane_top = 0;         // the pane's first row and column in the terminal outside, from 0
    int pane_left = 0;
};

// Draws the picture and the console's last two lines (the mirror's previous line and the one
// being written) in an area of the terminal that it keeps, going back to its top each time.
class TerminalScreen {
public:
    TerminalScreen(Output& out, Terminal mode, const TerminalSize& size,
                   const TerminalRoute& route = {});
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Shows what changed. The picture is drawn when the screens changed, at once when
    // `at_wait`, otherwise when it is due: at most a few times a second, and never more often
    // than keeps its cost a few per cent of the time (a flat-out drawing stays fast). After
    // the terminal was resized, the area is made anew for its new size first.
    void present(const machine::Machine& m, const Mirror& mirror, bool at_wait);

    // Milliseconds until a picture that is waiting is due; -1 when none waits. A backend's
    // wait returns by then, so that the picture is shown.
    int due_in_ms() const;

    // Graphics text the program drew (before the mirror takes it), for the symbols.
    void note_drawn(const machine::Machine& m, const DrawnText& t)
    {
        encoder_->note_drawn(m, t);
    }

    // The area is lost (the shell wrote below it while the program was stopped): the next
    // `present` starts a new one below the cursor, picture and all.
    void forget();

    // The cursor goes below the area, on a line of its own, for a line on standard error or
    // the end of the program; the next `present` starts a new area.
    void leave(const Mirror& mirror);

    // The picture is Unicode symbols in which drawn text cannot be read (scaled down).
    bool shows_symbols() const
    {
        return mode_ == Terminal::symbols && !encoder_->layout().text_cells;
    }

    // Rows the picture takes.
    int picture_rows() const
    {
        return encoder_->layout().rows;
    }

private:
    bool through_tmux() const
    {
        return route_.passthrough && mode_ != Terminal::symbols;
    }
    void lay_out(const TerminalSize& size);
    void render(const machine::Machine& m, const Mirror& mirror, bool picture);

    Output& out_;
    Terminal mode_;
    TerminalSize size_;
    TerminalRoute route_;
    std::unique_ptr<PictureEncoder> encoder_;
    IndexedScreen screen_;                 // the screen as last composed
    machine::Rect pending_ = gvram::whole; // what changed on it since
    bool placed_ = false;                  // the area exists and the cursor is in it
    int cursor_row_ = 0;                   // the cursor's row, counted from the area's top
    int reserved_ = 0;                     // rows made room for below the top
    bool stale_ = true;                    // the screens changed since the picture was drawn
    bool drawn_ = false;                   // a picture is in the area
    bool waited_ = false;     // the program has waited for a key: pictures are due from now
    bool cleared_ = false;    // resized: the old area is to be erased
    std::string shown_lines_; // the lines as last drawn
    std::chrono::steady_clock::time_point due_{};
};

// The screen for the terminal on standard output, as `asked` and as the terminal says it can
// (host/terminal/terminal_query.h); null for the text mirror alone. Keys typed while it
// answered are left in `typed`; `late` takes its later answers out of the keys. Under tmux
// without its passthrough, the symbols, and one line on standard error saying how to have
// graphics.
std::unique_ptr<TerminalScreen> open_terminal_screen(Output& out, Terminal asked,
                                                     std::string& typed, LateAnswers& late);

} // namespace host
