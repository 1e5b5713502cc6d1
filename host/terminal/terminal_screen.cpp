// The screen in a terminal: the area redrawn in place (the picture, then the console's two
// lines), laid out anew after a resize, and the choice of what the terminal gets.
#include "host/terminal/terminal_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/process/signals.h"
#include "host/terminal/terminal_codecs.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// The picture's pace while the program draws: at most this often, and the time it costs
// at most 1/32 of the time between two pictures.
constexpr auto shortest_interval = std::chrono::milliseconds(250);
constexpr int cost_share = 32;

std::string csi(int n, char final)
{
    return "\033[" + std::to_string(n) + final;
}

// Rows a line of `glyphs` takes in `cols` columns, and the row its end is on; a wide
// character that does not fit at a row's end goes to the next, as terminals do.
void rows_of(const std::vector<Glyph>& glyphs, int cols, int& rows, int& end_row)
{
    int col = 0;
    int row = 0;
    for (const Glyph& g : glyphs) {
        if (col + g.cols > cols) {
            ++row;
            col = 0;
        }
        col += g.cols;
    }
    rows = row + 1;
    end_row = row;
}

// The kitty picture's placement goes with the area it was in.
constexpr char kitty_delete[] = "\033_Ga=d,d=i,i=9801,q=2\033\\";

} // namespace

TerminalScreen::TerminalScreen(Output& out, Terminal mode, const TerminalSize& size,
                               const TerminalRoute& route)
    : out_(out), mode_(mode), size_(size), route_(route)
{
    lay_out(size_);
    catch_resize();
}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::lay_out(const TerminalSize& size)
{
    const PictureLayout l = lay_out_picture(mode_, size);
    if (encoder_ == nullptr || !(encoder_->layout() == l)) {
        encoder_ = std::make_unique<PictureEncoder>(l);
    }
}

void TerminalScreen::render(const machine::Machine& m, const Mirror& mirror, bool picture)
{
    std::string o;
    if (cleared_ && placed_) {
        // The old layout goes whole: from the area's top down, and kitty's placement.
        o += '\r';
        if (cursor_row_ > 0) {
            o += csi(cursor_row_, 'A');
        }
        o += "\033[J";
        if (mode_ == Terminal::kitty) {
            o += through_tmux() ? tmux_passthrough(kitty_delete) : std::string(kitty_delete);
        }
        cursor_row_ = 0;
        reserved_ = 0;
        picture = true;
    }
    cleared_ = false;
    const int cols = size_.cols;
    if (placed_) {
        o += '\r';
        if (cursor_row_ > 0) {
            o += csi(cursor_row_, 'A');
        }
    } else {
        o += '\r';
        reserved_ = 0;
        picture = true;
        if (through_tmux()) {
            // The picture goes to the terminal outside at the pane's top: what the pane held
            // scrolls away into tmux's history, and the area starts at its first row.
            o += std::string(static_cast<std::size_t>(size_.rows), '\n') + "\033[H";
        }
    }
    int rows_a = 0;
    int end_a = 0;
    int rows_b = 0;
    int end_b = 0;
    rows_of(mirror.previous_glyphs(), cols, rows_a, end_a);
    rows_of(mirror.glyphs(), cols, rows_b, end_b);
    const int picture_rows = encoder_->layout().rows;
    const int total = picture_rows + rows_a + rows_b;
    if (total > reserved_) {
        // Room for the whole area: the terminal scrolls now, never while it is drawn.
        o += std::string(static_cast<std::size_t>(total - 1), '\n');
        if (total > 1) {
            o += csi(total - 1, 'A');
        }
        reserved_ = total;
    }
    if (picture) {
        index_screen(m, pending_, screen_);
        pending_ = gvram::untouched;
        const std::string p = encoder_->encode(screen_, &m);
        if (through_tmux()) {
            // Placed by the terminal outside at the pane's place there, its cursor kept.
            o += tmux_passthrough("\0337\033[" + std::to_string(route_.pane_top + 1) + ";" +
                                  std::to_string(route_.pane_left + 1) + "H" + p + "\0338");
        } else {
            o += "\0337" + p + "\0338";
        }
        drawn_ = true;
    }
    if (picture_rows > 0) {
        o += csi(picture_rows, 'B');
    }
    o += "\r\033[J";
    o += mirror.previous();
    o += "\r\n";
    o += mirror.line();
    cursor_row_ = picture_rows + rows_a + end_b;
    placed_ = true;
    out_.write(o);
}

void TerminalScreen::present(const machine::Machine& m, const Mirror& mirror, bool at_wait)
{
    stale_ = stale_ || machine::dirty(m);
    pending_ = machine::joined(pending_, machine::changed(m));
    waited_ = waited_ || at_wait;
    if (take_resize()) {
        const TerminalSize now = size_of(STDOUT_FILENO, {});
        if (now.cols != size_.cols || now.rows != size_.rows ||
            (now.cell_height > 0 && now.cell_height != size_.cell_height)) {
            size_.cols = now.cols;
            size_.rows = now.rows;
            if (now.cell_height > 0) {
                size_.cell_width = now.cell_width;
                size_.cell_height = now.cell_height;
            }
            lay_out(size_);
            encoder_->forget();
            cleared_ = true;
            stale_ = true;
            due_ = {};
        }
    }
    if (!waited_) {
        return; // the first picture is the first wait's: start-up shows nothing worth it
    }
    const auto now = Clock::now();
    const bool picture = stale_ && (at_wait || now >= due_ || !drawn_);
    const std::string lines = mirror.previous() + '\n' + mirror.line();
    if (!picture && !cleared_ && placed_ && lines == shown_lines_) {
        return;
    }
    render(m, mirror, picture);
    shown_lines_ = lines;
    if (picture || !stale_) {
        stale_ = false;
        const auto end = Clock::now();
        due_ = end + std::max<Clock::duration>(shortest_interval, (end - now) * cost_share);
    }
}

int TerminalScreen::due_in_ms() const
{
    if (!stale_ || !waited_) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due_ - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

void TerminalScreen::forget()
{
    placed_ = false;
    drawn_ = false;
    stale_ = true;
    encoder_->forget();
}

void TerminalScreen::leave(const Mirror& mirror)
{
    if (!placed_) {
        return;
    }
    out_.write(mirror.glyphs().empty() ? "\r" : "\r\n");
    placed_ = false;
    drawn_ = false;
    encoder_->forget();
}

namespace {

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

} // namespace

std::unique_ptr<TerminalScreen> open_terminal_screen(Output& out, Terminal asked,
                                                     std::string& typed, LateAnswers& late)
{
    if (asked == Terminal::text) {
        return nullptr;
    }
    TerminalNames names{env("TERM"), env("TERM_PROGRAM"), std::getenv("KITTY_WINDOW_ID") != nullptr,
                        env("LC_TERMINAL")};
    TerminalRoute route;
    route.tmux = std::getenv("TMUX") != nullptr;
    TerminalAnswers answers;
    // The Linux console has neither kind of graphics and would print the kitty query's text.
    const bool dumb = names.term.empty() || names.term == "dumb" || names.term == "linux";
    if (asked == Terminal::sixel || asked == Terminal::kitty || asked == Terminal::iterm ||
        (asked == Terminal::automatic && !dumb)) {
        answers = ask_standard_output(typed, late, route.tmux);
    }
    const TerminalSize size = size_of(STDOUT_FILENO, answers);
    Terminal mode = choose_terminal(asked, answers, names, size);
    if (mode == Terminal::text || mode == Terminal::automatic) {
        return nullptr;
    }
    if (route.tmux && !answers.answered && asked == Terminal::automatic) {
        // Nothing came through tmux: its passthrough is off (or the terminal outside keeps
        // silent). The symbols, and how to have graphics.
        std::fprintf(stderr, "edamaru: tmux passes no graphics through; for them: tmux set -g "
                             "allow-passthrough on\n");
    }
    if (route.tmux && mode != Terminal::symbols) {
        route.passthrough = true;
        const char* pane = std::getenv("TMUX_PANE");
        if (pane == nullptr || !tmux_pane_place(pane, route.pane_top, route.pane_left)) {
            route.pane_top = 0;
            route.pane_left = 0;
        }
    }
    if (mode == Terminal::sixel || mode == Terminal::symbols) {
        // Their encoders are a module's: without it the text is shown alone.
        std::string why;
        if (terminal_codecs(why) == nullptr) {
            std::fprintf(stderr, "edamaru: no terminal pictures (%s); the text only\n",
                         why.c_str());
            return nullptr;
        }
    }
    return std::make_unique<TerminalScreen>(out, mode, size, route);
}

} // namespace host
