// Encoding the picture: the layout for the room there is, the reduction that keeps thin
// lines, and the encoders (libsixel and libchafa through their module,
// host/terminal/terminal_codecs.h; kitty's and iTerm2's PNG through host/files/png.h).
#include "host/terminal/terminal_picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/files/png.h"
#include "host/headless/mirror.h"
#include "host/terminal/terminal_codecs.h"
#include "host/text/unicode.h"
#include "machine/font.h"
#include "machine/sjis.h"

namespace host {

namespace {

// Turns the machine's screen, held as one palette index a pixel, into the text that makes a
// terminal show it. A layout is worked out first from the terminal's size, and an encoder built
// from it keeps that layout for life. For each picture the indices are refreshed and then encoded:
// sixel and iTerm2 get the whole picture each time, kitty gets only the changed part after its
// first, and symbols get real characters laid over them. Between calls the encoder remembers the
// last kitty picture and the graphics text it has located, so pictures must be encoded in the
// order they are shown.
constexpr int screen_w = gvram::width;
constexpr int screen_h = gvram::height;

// The symbols' canvas below 80 x 27 cells: as many rows as fit above the two lines, its
// width 16/5 of its height so that the screen keeps its shape.
void symbols_geometry(const TerminalSize& s, int& cols, int& rows)
{
    // A terminal of 80 x 24 gives 21 rows and 67 columns. One of 40 x 24 is too narrow for 67, so
    // the width rules: 40 columns and 12 rows.
    rows = std::clamp(s.rows - 3, 1, 25);
    cols = rows * 16 / 5;
    if (cols > s.cols) {
        cols = s.cols;
        rows = std::max(1, cols * 5 / 16);
    }
}

int cells_for(int pixels, int cell)
{
    // Rounds up, so that a partly filled cell counts: 641 pixels in cells of 8 take 81.
    return (pixels + cell - 1) / cell;
}

} // namespace

// Pixel modes get the largest whole enlargement that fits, from 3 down to 1, or failing that a
// reduced size of the same shape. With cells of 8 x 16, a terminal of 100 x 40 has room for 800 x
// 592 pixels, so the factor is 1 and the picture takes 80 x 25 cells.
PictureLayout lay_out_picture(Terminal mode, const TerminalSize& size)
{
    PictureLayout l;
    l.mode = mode;
    if (mode == Terminal::symbols) {
        // Here one terminal cell stands for one cell of the text screen, which is what lets
        // `symbols` write characters in place; smaller layouts show symbols alone.
        if (size.cols >= tvram::columns && size.rows >= tvram::rows + 2) {
            l.cols = tvram::columns;
            l.rows = tvram::rows;
            l.text_cells = true;
        } else {
            symbols_geometry(size, l.cols, l.rows);
        }
        return l;
    }
    // A cell size that is not known arrives as 0 or less; 8 x 16 is assumed then.
    const int cw = size.cell_width > 0 ? size.cell_width : 8;
    const int ch = size.cell_height > 0 ? size.cell_height : 16;
    // Two lines below the picture and one for the shell.
    const int room_w = size.cols * cw;
    const int room_h = std::max(1, size.rows - 3) * ch;
    // 0 stays when no whole factor fits, and `kitty` takes it as the sign to let the terminal do
    // the scaling.
    l.factor = 0;
    for (int k = 3; k >= 1; --k) {
        if (screen_w * k <= room_w && screen_h * k <= room_h) {
            l.factor = k;
            l.width = screen_w * k;
            l.height = screen_h * k;
            break;
        }
    }
    if (l.factor == 0) {
        // Compares the two shapes by cross-multiplying, without rounding. A room of 480 x 336
        // gives 192000 against 215040, so the width is the limit and the picture becomes 480 x
        // 300.
        if (room_w * screen_h <= room_h * screen_w) {
            l.width = room_w;
            l.height = std::max(1, room_w * screen_h / screen_w);
        } else {
            l.height = room_h;
            l.width = std::max(1, room_h * screen_w / screen_h);
        }
    }
    l.cols = cells_for(l.width, cw);
    l.rows = cells_for(l.height, ch);
    return l;
}

void index_screen(const machine::Machine& m, const machine::Rect& changed, IndexedScreen& s)
{
    // Only `changed` is composed anew; the rest of the index must still hold the screen from
    // earlier calls.
    compose::indexed_rect(m, changed, s.index.data());
    compose::index_colours(m.mode, s.colours);
    // `kitty` looks for differences inside this rectangle only, so it must cover everything that
    // changed since the last picture encoded.
    s.changed = changed;
}

// Each pixel of the result stands for a block of screen pixels and takes the first one in it that
// is not black, so a thin line on black survives the reduction. The same code enlarges: the blocks
// are then single pixels, each used several times.
std::vector<std::uint8_t> reduce(const IndexedScreen& s, int width, int height)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height);
    bool black[compose::max_colours];
    for (int i = 0; i < compose::max_colours; ++i) {
        // Judged by the colour and not by the index, since more than one entry may be black.
        black[i] = s.colours[i].r == 0 && s.colours[i].g == 0 && s.colours[i].b == 0;
    }
    // The screen's columns each of the picture's columns stands for.
    std::vector<int> x0(static_cast<std::size_t>(width) + 1);
    // One entry more than there are columns, so that the last column has an end too. At a width of
    // 480, entries 2 and 3 are 2 and 4, so column 2 stands for screen columns 2 and 3.
    for (int x = 0; x <= width; ++x) {
        x0[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<long>(x) * screen_w / width);
    }
    for (int y = 0; y < height; ++y) {
        const int ya = static_cast<int>(static_cast<long>(y) * screen_h / height);
        // At least one row, even when enlarging makes both ends equal.
        const int yb =
            std::max(ya + 1, static_cast<int>(static_cast<long>(y + 1) * screen_h / height));
        std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const int xa = x0[static_cast<std::size_t>(x)];
            const int xb = std::max(xa + 1, x0[static_cast<std::size_t>(x) + 1]);
            std::uint8_t v = s.index[static_cast<std::size_t>(ya) * screen_w + xa];
            // Ends as soon as `v` is not black; a block that is black throughout keeps its top
            // left pixel.
            for (int sy = ya; sy < yb && black[v]; ++sy) {
                const std::uint8_t* src = s.index.data() + static_cast<std::size_t>(sy) * screen_w;
                for (int sx = xa; sx < xb; ++sx) {
                    if (!black[src[sx]]) {
                        v = src[sx];
                        break;
                    }
                }
            }
            row[x] = v;
        }
    }
    return out;
}

std::string base64(const std::uint8_t* data, std::size_t n)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every 3 bytes begun make 4 digits: 5 bytes give (5 + 2) / 3 * 4 = 8.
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
    // One byte left over gives two digits, the second filled up with four zero bits: 0x4D becomes
    // "TQ==". When nothing is left over, neither branch runs and there is no padding.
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

PictureEncoder::PictureEncoder(const PictureLayout& layout) : layout_(layout)
{
    // Only these two modes need the codec module; kitty and iTerm2 pictures are PNGs. If it cannot
    // be had, `codecs_` stays null and both modes encode to an empty string.
    if (layout_.mode == Terminal::sixel || layout_.mode == Terminal::symbols) {
        std::string why;
        codecs_ = terminal_codecs(why);
    }
    if (layout_.mode == Terminal::symbols && codecs_ != nullptr) {
        const char* colorterm = std::getenv("COLORTERM");
        // Any other value, or none, means the 256-colour palette.
        truecolor_ = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                              std::strcmp(colorterm, "24bit") == 0);
        // The canvas has this layout's size for good; a terminal that changes size needs a new
        // encoder.
        canvas_ = codecs_->symbols_open(layout_.cols, layout_.rows, truecolor_);
    }
}

PictureEncoder::~PictureEncoder()
{
    // A canvas exists only if the codecs were loaded, so `codecs_` needs no check of its own.
    if (canvas_ != nullptr) {
        codecs_->symbols_close(canvas_);
    }
}

std::string PictureEncoder::encode(const IndexedScreen& s, const machine::Machine* m)
{
    switch (layout_.mode) {
    case Terminal::sixel:
        return sixel(reduce(s, layout_.width, layout_.height), s.colours);
    case Terminal::kitty:
        // Takes the screen unreduced, because it compares it with the one sent before.
        return kitty(s);
    case Terminal::iterm:
        return iterm(reduce(s, layout_.width, layout_.height), s.colours);
    case Terminal::symbols:
        // Only this mode reads the machine; with a null `m` it shows symbols without characters
        // over them.
        return symbols(s, m);
    default:
        return {};
    }
}

// Sixel through libsixel, from the screen's own palette: every pixel keeps its colour's
// index, nothing is dithered or merged.
std::string PictureEncoder::sixel(const std::vector<std::uint8_t>& pixels,
                                  const palette::Rgb* colours)
{
    if (codecs_ == nullptr) {
        return {};
    }
    std::uint8_t palette[3 * compose::max_colours];
    for (int i = 0; i < compose::max_colours; ++i) {
        palette[3 * i] = colours[i].r;
        palette[3 * i + 1] = colours[i].g;
        palette[3 * i + 2] = colours[i].b;
    }
    // The whole palette goes along, used or not, so the indices need no renumbering.
    return codecs_->sixel(pixels.data(), layout_.width, layout_.height, palette,
                          compose::max_colours);
}

namespace {

// Kitty's graphics commands carry their data in base64 chunks of 4096 bytes.
std::string kitty_chunks(const std::string& keys, const std::string& png)
{
    const std::string data = base64(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    std::string out;
    // Only the first chunk carries the keys, and m=1 announces that another follows: 10000 digits
    // travel as 4096, 4096 and 1808. An empty PNG makes no chunk at all, so nothing is sent.
    for (std::size_t i = 0; i < data.size(); i += 4096) {
        const bool more = i + 4096 < data.size();
        out += "\033_G";
        if (i == 0) {
            out += keys + ",";
        }
        out += more ? "m=1;" : "m=0;";
        out.append(data, i, 4096);
        out += "\033\\";
    }
    return out;
}

} // namespace

// Kitty's protocol carries a PNG of the screen's own pixels (times a whole factor, or at 1x
// for the terminal to scale to the cells given), the cursor left where it was. After the
// first, only the rectangle that changed travels, as an edit of the picture's frame.
std::string PictureEncoder::kitty(const IndexedScreen& s)
{
    const bool whole = layout_.factor > 0;
    // Without a whole factor the picture is sent at the screen's own size, and `k` is 1.
    const int w = whole ? layout_.width : screen_w;
    const int h = whole ? layout_.height : screen_h;
    const int k = std::max(1, layout_.factor);
    std::string out;
    // `shown_` is empty until the first picture has been encoded, which therefore goes out whole.
    if (shown_.size() == s.index.size()) {
        // What changed since the last picture, in the screen's pixels, then in the picture's.
        const machine::Rect r = compose::changed_part(s.index.data(), shown_.data(), s.changed);
        if (r.empty()) {
            return {};
        }
        // At a factor of 2, screen columns 10 to 14 become picture columns 20 to 28.
        const machine::Rect c{r.x0 * k, r.y0 * k, r.x1 * k, r.y1 * k};
        std::vector<std::uint8_t> part(static_cast<std::size_t>(c.width()) * c.height());
        for (int y = 0; y < c.height(); ++y) {
            // `w` is the enlarged width, so multiplying by it before dividing by `k` gives exactly
            // the screen's own row length.
            const std::uint8_t* src =
                s.index.data() + static_cast<std::size_t>((c.y0 + y) / k) * w / k;
            for (int x = 0; x < c.width(); ++x) {
                part[static_cast<std::size_t>(y) * c.width() + x] = src[(c.x0 + x) / k];
            }
        }
        const std::string png =
            png_of_indices(part.data(), c.width(), c.height(), s.colours, compose::max_colours);
        // The image number must be the one the first picture was sent under; x and y place the
        // part in the enlarged picture.
        out = kitty_chunks("a=f,i=9801,r=1,f=100,q=2,x=" + std::to_string(c.x0) +
                               ",y=" + std::to_string(c.y0) + ",s=" + std::to_string(c.width()) +
                               ",v=" + std::to_string(c.height()),
                           png);
    } else {
        const std::vector<std::uint8_t> pixels = k > 1 ? reduce(s, w, h) : s.index;
        const std::string png =
            png_of_indices(pixels.data(), w, h, s.colours, compose::max_colours);
        // q=2 keeps the terminal from answering, since its replies would arrive among the typed
        // input.
        std::string keys = "a=T,f=100,i=9801,p=1,q=2,C=1";
        if (!whole) {
            // The cell counts make the terminal scale the picture to the layout; at a whole factor
            // the pixels are shown as they are.
            keys += ",c=" + std::to_string(layout_.cols) + ",r=" + std::to_string(layout_.rows);
        }
        out = kitty_chunks(keys, png);
    }
    // Kept as the base for the next comparison, so the text returned must reach the terminal.
    shown_ = s.index;
    return out;
}

// iTerm2's inline image: a PNG of the picture's pixels, shown at its size in pixels, the
// cursor left where it was.
std::string PictureEncoder::iterm(const std::vector<std::uint8_t>& pixels,
                                  const palette::Rgb* colours)
{
    const std::string png =
        png_of_indices(pixels.data(), layout_.width, layout_.height, colours, compose::max_colours);
    if (png.empty()) {
        return {};
    }
    // `size` counts the PNG's bytes before base64.
    return "\033]1337;File=inline=1;size=" + std::to_string(png.size()) +
           ";width=" + std::to_string(layout_.width) +
           "px;height=" + std::to_string(layout_.height) +
           "px;preserveAspectRatio=0;doNotMoveCursor=1:" +
           base64(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()) + "\a";
}

namespace {

// The pixels of graphics text `sjis` drawn at (x, y): each glyph's set bits in `colour`,
// the rest of the box in any other; false where it is not there.
bool drawn_at(const gvram::Gvram& g, int x, int y, const std::string& sjis, std::uint8_t colour)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(sjis.data());
    int gx = x;
    for (std::size_t i = 0; i < sjis.size();) {
        const sjis::Char c = sjis::decode(p + i, sjis.size() - i);
        // A malformed character is compared as the half-width placeholder.
        const font::Glyph f = !c.valid ? font::placeholder_half()
                              : c.wide ? font::wide(c.code)
                                       : font::half(static_cast<std::uint8_t>(c.code));
        // Text that would run over the right or bottom edge does not match, which also keeps the
        // pixel reads on the screen.
        if (gx + f.width > screen_w || y + 16 > screen_h) {
            return false;
        }
        for (int r = 0; r < 16; ++r) {
            for (int b = 0; b < f.width; ++b) {
                const bool set = (f.rows[r] >> (15 - b) & 1) != 0;
                // Both ways count: a set bit must have the colour and a clear bit must not, so a
                // box filled with the colour is no match for a letter.
                if (set != (gvram::get(g, gx + b, y + r) == colour)) {
                    return false;
                }
            }
        }
        gx += f.width;
        i += c.length;
    }
    return true;
}

// 24-bit colour as the nearest of the 256-colour palette's cube and greys.
int palette_256(const palette::Rgb& c)
{
    // The cube's levels are 0, 95, 135, 175, 215 and 255, and the limits lie halfway between them:
    // 170 gives (170 - 35) / 40 = 3, which stands for 175.
    const auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
    const int r = level(c.r);
    const int g = level(c.g);
    const int b = level(c.b);
    const auto value = [](int l) { return l == 0 ? 0 : 55 + 40 * l; };
    const int cube = 16 + 36 * r + 6 * g + b;
    const int dc = (value(r) - c.r) * (value(r) - c.r) + (value(g) - c.g) * (value(g) - c.g) +
                   (value(b) - c.b) * (value(b) - c.b);
    const int mean = (c.r + c.g + c.b) / 3;
    // The greys run from 8 to 238 in steps of 10. For 119, 119, 119 this gives 11, a grey of 118,
    // which is nearer than the cube's 135, so the result is 243.
    const int grey = std::clamp((mean - 3) / 10, 0, 23);
    const int gv = 8 + 10 * grey;
    const int dg = (gv - c.r) * (gv - c.r) + (gv - c.g) * (gv - c.g) + (gv - c.b) * (gv - c.b);
    // On a tie the cube wins; pure black gives 16.
    return dg < dc ? 232 + grey : cube;
}

// Gives the bare parameters, so that two colours can share one escape sequence: 0xFF8000 as a
// 24-bit foreground is "38;2;255;128;0".
std::string sgr_colour(bool truecolor, bool fg, std::uint32_t v)
{
    if (truecolor) {
        return std::string(fg ? "38;2;" : "48;2;") + std::to_string(v >> 16 & 255) + ";" +
               std::to_string(v >> 8 & 255) + ";" + std::to_string(v & 255);
    }
    return std::string(fg ? "38;5;" : "48;5;") + std::to_string(v);
}

} // namespace

// Finds where freshly drawn text lies by searching the graphics screen for its pixels, line by
// line, and remembers each place for `symbols`. It has to run while the text is still on the
// screen. Only pieces ended by a newline are looked for.
void PictureEncoder::note_drawn(const machine::Machine& m, const DrawnText& t)
{
    if (!layout_.text_cells) {
        return;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < t.count; ++i) {
        if (t.bytes[i] != '\n') {
            continue;
        }
        const std::string piece(reinterpret_cast<const char*>(t.bytes.data()) + start, i - start);
        start = i + 1;
        if (piece.empty()) {
            continue;
        }
        // Where it lies: the first set pixel of its first glyph, in a colour not 0, gives the
        // places to try.
        const sjis::Char first =
            sjis::decode(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
        const font::Glyph f = !first.valid ? font::placeholder_half()
                              : first.wide ? font::wide(first.code)
                                           : font::half(static_cast<std::uint8_t>(first.code));
        int dx = -1;
        int dy = 0;
        for (; dy < 16 && dx < 0; ++dy) {
            for (int b = 0; b < f.width && dx < 0; ++b) {
                if ((f.rows[dy] >> (15 - b) & 1) != 0) {
                    dx = b;
                }
            }
        }
        // Undoes the loop's last step: a first pixel in row 3 leaves `dy` at 4 when the loop ends.
        --dy;
        // A first glyph without pixels, such as a space, gives nothing to search by, so the piece
        // is passed over.
        bool found = dx < 0;
        // Starting at `dy` and `dx` keeps the corner of the text from going negative. The first
        // match, going by rows from the top, is the one kept.
        for (int y = dy; y + 16 - dy <= screen_h && !found; ++y) {
            for (int x = dx; x < screen_w && !found; ++x) {
                const std::uint8_t c = gvram::get(m.graphics, x, y);
                // The colour found at the anchor pixel is the one the whole text must have;
                // testing for 0 first spares most of the costly comparisons on an empty screen.
                if (c != 0 && drawn_at(m.graphics, x - dx, y - dy, piece, c)) {
                    drawn_.push_back({x - dx, y - dy, c, piece});
                    found = true;
                }
            }
        }
        // Keeps the eight latest pieces; the oldest gives way.
        if (drawn_.size() > 8) {
            drawn_.erase(drawn_.begin());
        }
    }
}

// Symbols through libchafa, in the terminal's colours, undithered; where a cell stands for a
// text cell, the text screen's characters (and graphics text found whole on the graphics
// screen) are written as characters in their colours, over black.
std::string PictureEncoder::symbols(const IndexedScreen& s, const machine::Machine* m)
{
    if (canvas_ == nullptr) {
        return {};
    }
    // Static, so shared by all encoders: calls must not overlap. Each call fills it anew.
    static std::uint8_t rgb[compose::frame_bytes];
    for (std::size_t i = 0; i < compose::frame_pixels; ++i) {
        const palette::Rgb& c = s.colours[s.index[i]];
        rgb[3 * i] = c.r;
        rgb[3 * i + 1] = c.g;
        rgb[3 * i + 2] = c.b;
    }
    const int cols = layout_.cols;
    const int rows = layout_.rows;
    std::vector<SymbolCell> cells(static_cast<std::size_t>(cols) * rows);
    codecs_->symbols_cells(canvas_, rgb, cells.data());
    // Characters over the symbols: the glyph and its colour; a wide one's right half empty.
    struct Text {
        Glyph glyph;
        palette::Rgb colour;
        bool set = false;
        bool covered = false;
    };
    std::vector<Text> text(cells.size());
    const auto put = [&](int row, int col, const Glyph& g, const palette::Rgb& colour) {
        // A glyph that does not fit whole in its row is left out, so callers need not check the
        // edges.
        if (row < 0 || row >= rows || col < 0 || col + g.cols > cols) {
            return;
        }
        Text& t = text[static_cast<std::size_t>(row) * cols + col];
        // A later character replaces an earlier one in its cell, so graphics text wins over the
        // text screen.
        t = {g, colour, true, false};
        for (int k = 1; k < g.cols; ++k) {
            // Skipped on output, because the wide character itself moves the cursor past this
            // cell.
            text[static_cast<std::size_t>(row) * cols + col + k].covered = true;
        }
    };
    if (layout_.text_cells && m != nullptr) {
        // With the function key row hidden, its cells show whatever symbols the picture has there.
        const int shown_rows = m->text.fkey_row_visible ? tvram::rows : tvram::fkey_row;
        for (int r = 0; r < shown_rows; ++r) {
            for (int c = 0; c < tvram::columns; ++c) {
                const tvram::Cell& cell = tvram::cell(m->text, r, c);
                // Spaces are not written, so that graphics behind them stay visible as symbols.
                if (cell.kind == tvram::Kind::wide_right ||
                    (cell.kind == tvram::Kind::single && cell.code == 0x20)) {
                    continue;
                }
                const bool wide = cell.kind == tvram::Kind::wide_left;
                const sjis::Char ch{cell.code, static_cast<std::uint8_t>(wide ? 2 : 1), wide,
                                    cell.kind != tvram::Kind::invalid};
                put(r, c, glyph_of(ch),
                    s.colours[compose::text_index + (cell.attr & tvram::attr_white)]);
            }
        }
        // Text that has been overwritten, or whose display is off, is forgotten for good and comes
        // back only through `note_drawn`. This must come before the loop below, which takes every
        // entry as still on the screen.
        std::erase_if(drawn_, [&](const Drawn& d) {
            return !drawn_at(m->graphics, d.x, d.y, d.sjis, d.colour) || !m->graphics.display_on;
        });
        for (const Drawn& d : drawn_) {
            // The cells its pixels touch are blank, its characters on the nearest ones.
            int width = 0;
            const auto* q = reinterpret_cast<const std::uint8_t*>(d.sjis.data());
            for (std::size_t i = 0; i < d.sjis.size();) {
                const sjis::Char ch = sjis::decode(q + i, d.sjis.size() - i);
                width += ch.wide ? 16 : 8;
                i += ch.length;
            }
            Glyph blank;
            blank.utf8[0] = ' ';
            blank.length = 1;
            // Text at x = 12 that is 16 pixels wide touches cells 1 to 3, and all three are
            // blanked so that no symbols of its pixels remain beside the characters.
            for (int c = d.x / 8; c < (d.x + width + 7) / 8; ++c) {
                put((d.y + 8) / 16, c, blank, s.colours[d.colour]);
            }
            // Rounds to the nearest cell: x = 12 starts at column 2, and y = 20 falls on row 1.
            int col = (d.x + 4) / 8;
            const auto* p = reinterpret_cast<const std::uint8_t*>(d.sjis.data());
            for (std::size_t i = 0; i < d.sjis.size();) {
                const sjis::Char ch = sjis::decode(p + i, d.sjis.size() - i);
                const Glyph g = glyph_of(ch);
                put((d.y + 8) / 16, col, g, s.colours[d.colour]);
                col += g.cells;
                i += ch.length;
            }
        }
    }
    std::string out;
    // Neither a packed 24-bit colour nor a palette index can equal this, so the first colour
    // needed in a row is sent.
    constexpr std::uint32_t no_colour = 0xFFFFFFFF;
    std::uint32_t shown_fg = no_colour; // the colours in force
    std::uint32_t shown_bg = no_colour;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::size_t at = static_cast<std::size_t>(r) * cols + c;
            const Text& t = text[at];
            if (t.covered) {
                continue;
            }
            std::uint32_t fg = cells[at].fg;
            std::uint32_t bg = cells[at].bg;
            char u[4];
            std::size_t n = 0;
            if (t.set) {
                fg = truecolor_ ? std::uint32_t{t.colour.r} << 16 | std::uint32_t{t.colour.g} << 8 |
                                      t.colour.b
                                : static_cast<std::uint32_t>(palette_256(t.colour));
                // Entry 16 is the cube's black; the first sixteen entries are often redefined by a
                // terminal's theme.
                bg = truecolor_ ? 0 : 16; // black
            } else {
                // 0: the right half of a wide symbol; the blank braille pattern is a space.
                const char32_t sym = cells[at].symbol == U'\u2800' ? U' ' : cells[at].symbol;
                n = sym != 0 ? unicode::put_utf8(sym, u) : 0;
            }
            // Only the colours that change; a space's own colour does not matter.
            const bool blank = !t.set && n == 1 && u[0] == ' ';
            std::string change;
            if (!blank && fg != shown_fg) {
                change += sgr_colour(truecolor_, true, fg);
                shown_fg = fg;
            }
            if (bg != shown_bg) {
                if (!change.empty()) {
                    // Both colours go in one sequence, as in "38;5;7;48;5;16".
                    change += ';';
                }
                change += sgr_colour(truecolor_, false, bg);
                shown_bg = bg;
            }
            if (!change.empty()) {
                out += "\033[" + change + "m";
            }
            if (t.set) {
                out.append(t.glyph.utf8, t.glyph.length);
            } else {
                out.append(u, n);
            }
        }
        // Resetting before the line break keeps the background from spilling past the picture. The
        // colours in force are then unknown, so the next row sends its own again.
        out += "\033[0m";
        shown_fg = shown_bg = no_colour;
        // No break after the last row: the cursor stays on it, and the terminal does not scroll.
        if (r + 1 < rows) {
            out += "\r\n";
        }
    }
    return out;
}

} // namespace host
