// The screen in a terminal: the start-up queries, the choice of mode, the encoders (libsixel
// and libchafa through their module, host/terminal/terminal_codecs.h; the kitty protocol's raw RGB)
// and the area redrawn in place.
#include "host/terminal/terminal_screen.h"

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "host/terminal/terminal_codecs.h"
#include "machine/compose.h"

extern char** environ;

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// How long the terminal has to answer (a terminal that does not answer costs this once), and
// how long answers that come later are still told from keys.
constexpr int answer_timeout_ms = 200;
constexpr int remote_answer_timeout_ms = 1000;
constexpr auto late_answers = std::chrono::seconds(5);

int answer_timeout()
{
    const bool remote =
        std::getenv("SSH_TTY") != nullptr || std::getenv("SSH_CONNECTION") != nullptr;
    return remote ? remote_answer_timeout_ms : answer_timeout_ms;
}
// The picture's pace while the program draws: at most this often, and the time it costs
// at most 1/32 of the time between two pictures.
constexpr auto shortest_interval = std::chrono::milliseconds(250);
constexpr int cost_share = 32;

std::string csi(int n, char final)
{
    return "\033[" + std::to_string(n) + final;
}

bool has_word(const std::string& s, const char* word)
{
    return s.find(word) != std::string::npos;
}

} // namespace

const char terminal_queries[] = "\033_Gi=9801,s=1,v=1,a=q,t=d,f=24;AAAA\033\\" // kitty
                                "\033[16t"                                     // cell size
                                "\033[c";                                      // attributes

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
        if (bytes[i + 1] == '_') { // an APC string, up to ESC backslash
            const std::size_t end = bytes.find("\033\\", i + 2);
            if (end == std::string::npos) {
                break;
            }
            const std::string body = bytes.substr(i + 2, end - i - 2);
            if (body.rfind("Gi=9801", 0) == 0 && has_word(body, ";OK")) {
                a.kitty = true;
            }
            i = end + 2;
            continue;
        }
        if (bytes[i + 1] != '[') {
            a.typed += bytes[i++]; // an Esc key
            continue;
        }
        std::size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) {
            ++j;
        }
        if (j >= bytes.size()) {
            break;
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
        } else if (final == 't' && params.rfind("6;", 0) == 0) {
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

TerminalAnswers ask_terminal(int in_fd, int out_fd, int timeout_ms)
{
    TerminalAnswers a;
    const std::size_t n = sizeof terminal_queries - 1;
    if (::write(out_fd, terminal_queries, n) != static_cast<ssize_t>(n)) {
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
    if (a.answered) {
        a.typed += bytes; // whatever came after the last answer
    } else {
        a.begun = bytes; // an answer cut short, or a lone Esc
    }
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

// Rows a picture `height` pixels high takes; the two lines under it and one for the shell
// must fit as well.
int rows_for(int height, const TerminalSize& s)
{
    return s.cell_height > 0 ? (height + s.cell_height - 1) / s.cell_height : 0;
}

bool picture_fits(int scale, const TerminalSize& s)
{
    return s.cell_height > 0 && s.cell_width * s.cols >= 640 * scale &&
           rows_for(400 * scale, s) + 3 <= s.rows;
}

// The symbols' canvas: as many rows as fit above the two lines, a cell 8 x 16 pixels of the
// screen at most, its width 16/5 of its height so that the screen keeps its shape.
void symbols_geometry(const TerminalSize& s, int& cols, int& rows)
{
    rows = std::clamp(s.rows - 3, 1, 25);
    cols = rows * 16 / 5;
    if (cols > s.cols) {
        cols = s.cols;
        rows = std::max(1, cols * 5 / 16);
    }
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
    Terminal graphics = Terminal::symbols;
    if (answers.kitty) {
        graphics = Terminal::kitty;
    } else if (answers.sixel) {
        graphics = Terminal::sixel;
    } else if (!answers.answered) {
        if (has_word(names.term, "kitty") || names.kitty_window ||
            names.term_program == "WezTerm" || names.term_program == "ghostty") {
            graphics = Terminal::kitty;
        } else if (has_word(names.term, "mlterm") || has_word(names.term, "foot") ||
                   has_word(names.term, "contour") || has_word(names.term, "yaft")) {
            graphics = Terminal::sixel;
        }
    }
    if (graphics != Terminal::symbols && !picture_fits(1, size)) {
        graphics = Terminal::symbols;
    }
    return graphics;
}

TerminalScreen::TerminalScreen(Output& out, Terminal mode, const TerminalSize& size)
    : out_(out), mode_(mode), size_(size)
{
    if (size_.cell_height <= 0 || size_.cell_width <= 0) {
        size_.cell_width = 8; // a guess, for graphics asked for by name
        size_.cell_height = 16;
    }
    if (mode_ == Terminal::symbols) {
        symbols_geometry(size_, picture_cols_, picture_rows_);
        const char* colorterm = std::getenv("COLORTERM");
        const bool truecolor = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                                        std::strcmp(colorterm, "24bit") == 0);
        std::string why;
        codecs_ = terminal_codecs(why);
        if (codecs_ != nullptr) {
            canvas_ = codecs_->symbols_open(picture_cols_, picture_rows_, truecolor, environ);
        }
    } else {
        for (int k = 3; k >= 1; --k) {
            if (k == 1 || picture_fits(k, size_)) {
                scale_ = k;
                break;
            }
        }
        picture_rows_ = rows_for(400 * scale_, size_);
    }
}

TerminalScreen::~TerminalScreen()
{
    if (canvas_ != nullptr) {
        codecs_->symbols_close(canvas_);
    }
}

namespace {

// Standard base64 with padding, in one line.
std::string base64(const std::uint8_t* data, std::size_t n)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v =
            std::uint32_t{data[i]} << 16 | std::uint32_t{data[i + 1]} << 8 | data[i + 2];
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    if (i + 1 == n) {
        const std::uint32_t v = std::uint32_t{data[i]} << 16;
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == n) {
        const std::uint32_t v = std::uint32_t{data[i]} << 16 | std::uint32_t{data[i + 1]} << 8;
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// The frame enlarged by a whole factor, each pixel a `scale` x `scale` square.
const std::uint8_t* scaled(const std::uint8_t* rgb, int scale, std::vector<std::uint8_t>& buf)
{
    if (scale == 1) {
        return rgb;
    }
    const int w = 640 * scale;
    buf.resize(static_cast<std::size_t>(w) * 400 * scale * 3);
    for (int y = 0; y < 400 * scale; ++y) {
        const std::uint8_t* src = rgb + static_cast<std::size_t>(y / scale) * 640 * 3;
        std::uint8_t* dst = buf.data() + static_cast<std::size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            std::memcpy(dst + x * 3, src + (x / scale) * 3, 3);
        }
    }
    return buf.data();
}

} // namespace

// Sixel through libsixel, from the frame's own colours as a palette: every pixel keeps its
// colour's index, nothing is dithered or merged.
std::string TerminalScreen::sixel(const std::uint8_t* rgb)
{
    std::vector<std::uint8_t> big;
    const std::uint8_t* src = scaled(rgb, scale_, big);
    const int w = 640 * scale_;
    const int h = 400 * scale_;
    std::vector<std::uint8_t> palette;
    std::vector<std::uint8_t> index(static_cast<std::size_t>(w) * h);
    std::uint32_t last = 0xFFFFFFFF;
    std::uint8_t last_index = 0;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const std::uint8_t* p = src + i * 3;
        const std::uint32_t c = static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
        if (c != last) {
            std::size_t k = 0;
            while (k * 3 < palette.size() &&
                   (palette[k * 3] != p[0] || palette[k * 3 + 1] != p[1] ||
                    palette[k * 3 + 2] != p[2])) {
                ++k;
            }
            if (k * 3 == palette.size()) {
                if (k == 256) {
                    k = 0; // cannot happen: the machine shows at most 24 colours at once
                } else {
                    palette.insert(palette.end(), p, p + 3);
                }
            }
            last = c;
            last_index = static_cast<std::uint8_t>(k);
        }
        index[i] = last_index;
    }
    const int colours = std::max<int>(2, static_cast<int>(palette.size() / 3));
    palette.resize(static_cast<std::size_t>(colours) * 3, 0);
    std::string why;
    codecs_ = codecs_ != nullptr ? codecs_ : terminal_codecs(why);
    if (codecs_ == nullptr) {
        return {};
    }
    return codecs_->sixel(index.data(), w, h, palette.data(), colours);
}

// Kitty's protocol carries the pixels themselves: raw RGB, base64 in chunks of 4096, shown
// at one screen pixel each, the cursor left where it was.
std::string TerminalScreen::kitty(const std::uint8_t* rgb)
{
    std::vector<std::uint8_t> big;
    const std::uint8_t* src = scaled(rgb, scale_, big);
    const std::size_t size = std::size_t{640} * scale_ * 400 * scale_ * 3;
    const std::string data = base64(src, size);
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 4096) {
        const bool more = i + 4096 < data.size();
        out += "\033_G";
        if (i == 0) {
            out += "a=T,f=24,s=" + std::to_string(640 * scale_) +
                   ",v=" + std::to_string(400 * scale_) + ",i=9801,p=1,q=2,C=1,";
        }
        out += more ? "m=1;" : "m=0;";
        out.append(data, i, 4096);
        out += "\033\\";
    }
    return out;
}

// Unicode block and braille art through libchafa, in the terminal's colours, undithered.
std::string TerminalScreen::symbols(const std::uint8_t* rgb)
{
    if (canvas_ == nullptr) {
        return {};
    }
    const std::string printed = codecs_->symbols_print(canvas_, rgb);
    std::string out;
    for (const char c : printed) {
        if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out + "\033[0m";
}

std::string TerminalScreen::encode(const std::uint8_t* rgb)
{
    switch (mode_) {
    case Terminal::sixel:
        return sixel(rgb);
    case Terminal::kitty:
        return kitty(rgb);
    case Terminal::symbols:
        return symbols(rgb);
    default:
        return {};
    }
}

namespace {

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

} // namespace

void TerminalScreen::render(const machine::Machine& m, const Mirror& mirror, bool picture)
{
    struct winsize w = {};
    const int cols =
        ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 ? w.ws_col : size_.cols;
    std::string o;
    if (placed_) {
        o += '\r';
        if (cursor_row_ > 0) {
            o += csi(cursor_row_, 'A');
        }
    } else {
        o += '\r';
        reserved_ = 0;
        picture = true;
    }
    int rows_a = 0;
    int end_a = 0;
    int rows_b = 0;
    int end_b = 0;
    rows_of(mirror.previous_glyphs(), cols, rows_a, end_a);
    rows_of(mirror.glyphs(), cols, rows_b, end_b);
    const int total = picture_rows_ + rows_a + rows_b;
    if (total > reserved_) {
        // Room for the whole area: the terminal scrolls now, never while it is drawn.
        o += std::string(static_cast<std::size_t>(total - 1), '\n');
        if (total > 1) {
            o += csi(total - 1, 'A');
        }
        reserved_ = total;
    }
    if (picture) {
        static std::uint8_t rgb[compose::frame_bytes];
        compose::frame(m, rgb);
        o += "\0337";
        o += encode(rgb);
        o += "\0338";
        drawn_ = true;
    }
    if (picture_rows_ > 0) {
        o += csi(picture_rows_, 'B');
    }
    o += "\r\033[J";
    o += mirror.previous();
    o += "\r\n";
    o += mirror.line();
    cursor_row_ = picture_rows_ + rows_a + end_b;
    placed_ = true;
    out_.write(o);
}

void TerminalScreen::present(const machine::Machine& m, const Mirror& mirror, bool at_wait)
{
    stale_ = stale_ || machine::dirty(m);
    waited_ = waited_ || at_wait;
    if (!waited_) {
        return; // the first picture is the first wait's: start-up shows nothing worth it
    }
    const auto now = Clock::now();
    const bool picture = stale_ && (at_wait || now >= due_ || !drawn_);
    const std::string lines = mirror.previous() + '\n' + mirror.line();
    if (!picture && placed_ && lines == shown_lines_) {
        return;
    }
    render(m, mirror, picture);
    shown_lines_ = lines;
    if (picture) {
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
}

void TerminalScreen::leave(const Mirror& mirror)
{
    if (!placed_) {
        return;
    }
    out_.write(mirror.glyphs().empty() ? "\r" : "\r\n");
    placed_ = false;
    drawn_ = false;
}

namespace {

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

// Asks the terminal on standard output; its answers come on standard input when that is the
// same terminal, else on the terminal opened anew, its echo off while it answers.
TerminalAnswers ask_standard_output(std::string& typed, LateAnswers& late)
{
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
        TerminalAnswers a = ask_terminal(STDIN_FILENO, STDOUT_FILENO, answer_timeout());
        typed = a.typed;
        if (!a.answered) {
            late.expect(a.begun);
        }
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
        if (::tcsetattr(fd, TCSANOW, &quiet) == 0) {
            a = ask_terminal(fd, fd, answer_timeout());
            ::tcsetattr(fd, TCSANOW, &before);
        }
    }
    ::close(fd);
    return a; // what was typed there was meant for the shell, not for the program
}

} // namespace

void LateAnswers::expect(const std::string& begun)
{
    on_ = true;
    held_ = begun;
    answers_ = {};
    until_ = Clock::now() + late_answers;
}

std::string LateAnswers::keys(const std::uint8_t* in, std::size_t n)
{
    held_.append(reinterpret_cast<const char*>(in), n);
    if (!on_ || Clock::now() >= until_) {
        on_ = false;
        return std::exchange(held_, {});
    }
    read_answers(held_, answers_);
    std::string keys = std::exchange(answers_.typed, {});
    if (answers_.answered) {
        on_ = false;
        keys += std::exchange(held_, {});
    }
    return keys;
}

std::unique_ptr<TerminalScreen> open_terminal_screen(Output& out, Terminal asked,
                                                     std::string& typed, LateAnswers& late)
{
    if (asked == Terminal::text) {
        return nullptr;
    }
    TerminalNames names{env("TERM"), env("TERM_PROGRAM"),
                        std::getenv("KITTY_WINDOW_ID") != nullptr};
    TerminalAnswers answers;
    // The Linux console has neither kind of graphics and would print the kitty query's text.
    const bool dumb = names.term.empty() || names.term == "dumb" || names.term == "linux";
    if (asked == Terminal::sixel || asked == Terminal::kitty ||
        (asked == Terminal::automatic && !dumb)) {
        answers = ask_standard_output(typed, late);
    }
    const TerminalSize size = size_of(STDOUT_FILENO, answers);
    const Terminal mode = choose_terminal(asked, answers, names, size);
    if (mode == Terminal::text || mode == Terminal::automatic) {
        return nullptr;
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
    return std::make_unique<TerminalScreen>(out, mode, size);
}

} // namespace host
