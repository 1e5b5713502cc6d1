// Composition of the text screen over the graphics screen into an RGB frame.
#include "machine/compose.h"

#include <algorithm>
#include <cstring>

#include "machine/font.h"

namespace compose {

namespace {

palette::Rgb text_rgb(std::uint8_t attr)
{
    const std::uint8_t b = (attr & 1) ? 255 : 0;
    const std::uint8_t r = (attr & 2) ? 255 : 0;
    const std::uint8_t g = (attr & 4) ? 255 : 0;
    return {r, g, b};
}

// The 8 x 16 slice of a cell's glyph: the left or right half of a full-width one.
std::uint8_t glyph_row(const tvram::Cell& cell, int row)
{
    switch (cell.kind) {
    case tvram::Kind::single:
        return static_cast<std::uint8_t>(
            font::half(static_cast<std::uint8_t>(cell.code)).rows[row] >> 8);
    case tvram::Kind::wide_left:
        return static_cast<std::uint8_t>(font::wide(cell.code).rows[row] >> 8);
    case tvram::Kind::wide_right:
        return static_cast<std::uint8_t>(font::wide(cell.code).rows[row] & 0xFF);
    case tvram::Kind::invalid:
        return static_cast<std::uint8_t>(font::placeholder_half().rows[row] >> 8);
    }
    return 0;
}

bool cursor_shown(const tvram::Tvram& t, int shown_rows)
{
    return t.cursor_visible && t.cursor_row >= 0 && t.cursor_row < shown_rows &&
           t.cursor_col >= 0 && t.cursor_col < tvram::columns;
}

// The composed screen's pixels in `r` (on the screen) as colour indices, pixel (x, y) at
// `out[(y - r.y0) * stride + x - r.x0]`: the graphics screen's colour numbers, then the text
// screen's glyphs and cursor over them, only the cells that lie in `r` looked at.
void index_area(const machine::Machine& m, const machine::Rect& r, std::uint8_t* out,
                std::size_t stride)
{
    const auto w = static_cast<std::size_t>(r.width());
    for (int y = r.y0; y < r.y1; ++y) {
        std::uint8_t* o = out + static_cast<std::size_t>(y - r.y0) * stride;
        if (m.graphics.display_on) {
            const std::uint8_t* px =
                m.graphics.px.data() + static_cast<std::size_t>(y) * gvram::width + r.x0;
            for (std::size_t x = 0; x < w; ++x) {
                o[x] = px[x] & 15;
            }
        } else {
            std::memset(o, 0, w); // colour 0 is black in both modes
        }
    }
    const tvram::Tvram& t = m.text;
    const int shown_rows = t.fkey_row_visible ? tvram::rows : tvram::fkey_row;
    const int last_row = std::min((r.y1 - 1) / 16, shown_rows - 1);
    const int last_col = (r.x1 - 1) / 8;
    std::uint8_t ink_index = 0;
    const auto ink = [&](int x, int y) {
        out[static_cast<std::size_t>(y - r.y0) * stride + static_cast<std::size_t>(x - r.x0)] =
            ink_index;
    };
    for (int row = r.y0 / 16; row <= last_row; ++row) {
        for (int col = r.x0 / 8; col <= last_col; ++col) {
            const tvram::Cell& cell = tvram::cell(t, row, col);
            if (cell.kind == tvram::Kind::single && cell.code == 0x20) {
                continue;
            }
            // A full-width glyph lies over its two cells; each cell shows its own half.
            int x = col * 8;
            font::Glyph g = font::placeholder_half();
            if (cell.kind == tvram::Kind::single) {
                g = font::half(static_cast<std::uint8_t>(cell.code));
            } else if (cell.kind != tvram::Kind::invalid) {
                g = font::wide(cell.code);
                x -= cell.kind == tvram::Kind::wide_right ? 8 : 0;
            }
            ink_index = static_cast<std::uint8_t>(text_index + (cell.attr & 7));
            const machine::Rect box{col * 8, row * 16, col * 8 + 8, row * 16 + 16};
            font::blit(g, x, row * 16, machine::clipped(box, r), ink);
        }
    }
    if (cursor_shown(t, shown_rows)) {
        const int x = t.cursor_col * 8;
        const int y = t.cursor_row * 16 + 14;
        const machine::Rect c = machine::clipped({x, y, x + 8, y + 2}, r);
        ink_index = text_index + tvram::attr_white;
        for (int cy = c.y0; cy < c.y1; ++cy) {
            for (int cx = c.x0; cx < c.x1; ++cx) {
                ink(cx, cy);
            }
        }
    }
}

bool same(palette::Rgb a, palette::Rgb b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

} // namespace

void frame(const machine::Machine& m, std::uint8_t* rgb)
{
    palette::Rgb colours[max_colours];
    index_colours(m.mode, colours);
    std::uint8_t line[gvram::width];
    for (int y = 0; y < gvram::height; ++y) {
        index_area(m, {0, y, gvram::width, y + 1}, line, gvram::width);
        for (const std::uint8_t i : line) {
            const palette::Rgb c = colours[i];
            *rgb++ = c.r;
            *rgb++ = c.g;
            *rgb++ = c.b;
        }
    }
}

namespace {

// Where the text colours shown go in a palette image's colours, and which text rows have
// anything to show.
struct TextLayer {
    std::uint8_t entry[8] = {};   // the colours' entry of each text colour shown
    bool inked[tvram::rows] = {}; // a row with a character that is not a space, or the cursor
    int count = 0;                // the entries in use
};

// The colours of a palette image, from the text screen alone: entries 0 to
// `graphics - 1` the first graphics colours (all 16, or black alone for a screen whose
// graphics show nothing), then each text colour shown in the order of its first pixel (row by
// row, left to right) takes the entry of the same RGB, or one of its own after them.
TextLayer text_layer(const machine::Machine& m, palette::Rgb* colours, int graphics)
{
    const tvram::Tvram& t = m.text;
    const int shown_rows = t.fkey_row_visible ? tvram::rows : tvram::fkey_row;
    const bool cursor = cursor_shown(t, shown_rows);
    constexpr std::size_t none = ~std::size_t{0};
    std::size_t first[8]; // the first pixel of each text colour, as y * width + x
    std::fill(first, first + 8, none);
    TextLayer layer;
    for (int row = 0; row < shown_rows; ++row) {
        for (int col = 0; col < tvram::columns; ++col) {
            const tvram::Cell& cell = tvram::cell(t, row, col);
            if (cell.kind == tvram::Kind::single && cell.code == 0x20) {
                continue;
            }
            layer.inked[row] = true;
            // The cursor covers its cell's two bottom rows.
            const bool under_cursor = cursor && row == t.cursor_row && col == t.cursor_col;
            for (int r = 0; r < (under_cursor ? 14 : 16); ++r) {
                const std::uint8_t bits = glyph_row(cell, r);
                if (bits != 0) {
                    int b = 0;
                    while ((bits & (0x80u >> b)) == 0) {
                        ++b;
                    }
                    const std::size_t at =
                        static_cast<std::size_t>(row * 16 + r) * gvram::width + col * 8 + b;
                    std::size_t& f = first[cell.attr & 7];
                    f = std::min(f, at);
                    break;
                }
            }
        }
    }
    if (cursor) {
        layer.inked[t.cursor_row] = true;
        const std::size_t at =
            static_cast<std::size_t>(t.cursor_row * 16 + 14) * gvram::width + t.cursor_col * 8;
        first[tvram::attr_white] = std::min(first[tvram::attr_white], at);
    }
    palette::Rgb fixed[max_colours];
    index_colours(m.mode, fixed);
    std::copy(fixed, fixed + graphics, colours);
    layer.count = graphics;
    // The text colours by their first pixel, earliest first.
    for (;;) {
        int a = -1;
        for (int i = 0; i < 8; ++i) {
            if (first[i] != none && (a < 0 || first[i] < first[a])) {
                a = i;
            }
        }
        if (a < 0) {
            break;
        }
        first[a] = none;
        const palette::Rgb c = fixed[text_index + a];
        int k = 0;
        while (k < layer.count && !same(colours[k], c)) {
            ++k;
        }
        if (k == layer.count) {
            colours[layer.count++] = c;
        }
        layer.entry[a] = static_cast<std::uint8_t>(k);
    }
    return layer;
}

// Row `y` of the composed screen as colour entries: the indices, the text's taken to their
// entries.
void text_row(const machine::Machine& m, const TextLayer& layer, int y, std::uint8_t* line)
{
    index_area(m, {0, y, gvram::width, y + 1}, line, gvram::width);
    for (int x = 0; x < gvram::width; ++x) {
        if (line[x] >= text_index) {
            line[x] = layer.entry[line[x] - text_index];
        }
    }
}

// True when the graphics screen shows nothing: off, or every pixel colour 0 (black).
bool graphics_blank(const machine::Machine& m)
{
    if (!m.graphics.display_on) {
        return true;
    }
    const std::uint8_t* px = m.graphics.px.data();
    for (int y = 0; y < gvram::height; ++y) {
        std::uint8_t any = 0;
        for (int x = 0; x < gvram::width; ++x) {
            any |= px[x];
        }
        if ((any & 15) != 0) {
            return false;
        }
        px += gvram::width;
    }
    return true;
}

// The composed screen's rows at `depth` bits a pixel (8, 4, or 2 or 1 where the graphics show
// nothing), the first pixel in a byte's high bits, row y at `out + y * stride + lead`, with
// `lead` zero bytes in front of it. Rows without text are the graphics pixels as they are,
// taken a row at a time.
void write_rows(const machine::Machine& m, const TextLayer& layer, int depth, std::uint8_t* out,
                std::size_t stride, std::size_t lead)
{
    static const std::uint8_t black[gvram::width] = {}; // colour 0 is black in both modes
    std::uint8_t line[gvram::width];
    for (int y = 0; y < gvram::height; ++y) {
        std::uint8_t* o = out + static_cast<std::size_t>(y) * stride;
        std::fill(o, o + lead, 0);
        o += lead;
        const std::uint8_t* in = black;
        bool screen_bytes = false; // else the values are entries already
        if (layer.inked[y / 16]) {
            text_row(m, layer, y, line);
            in = line;
        } else if (m.graphics.display_on && depth >= 4) {
            in = m.graphics.px.data() + static_cast<std::size_t>(y) * gvram::width;
            screen_bytes = true;
        }
        if (depth < 4) {
            // Only the text's entries and black: the graphics show nothing.
            const int per_byte = 8 / depth;
            const int row_bytes = gvram::width / per_byte;
            if (in == black) {
                std::memset(o, 0, static_cast<std::size_t>(row_bytes));
                continue;
            }
            for (int x = 0; x < row_bytes; ++x) {
                unsigned v = 0;
                for (int k = 0; k < per_byte; ++k) {
                    v = v << depth | in[x * per_byte + k];
                }
                o[x] = static_cast<std::uint8_t>(v);
            }
        } else if (depth == 8) {
            if (!screen_bytes) {
                std::memcpy(o, in, gvram::width);
            } else {
                for (int x = 0; x < gvram::width; ++x) {
                    o[x] = in[x] & 15;
                }
            }
        } else {
            // Every entry is below 16 at this depth, so masking keeps the text's entries.
            for (int x = 0; x < gvram::width / 2; ++x) {
                o[x] = static_cast<std::uint8_t>((in[2 * x] & 15) << 4 | (in[2 * x + 1] & 15));
            }
        }
    }
}

} // namespace

Packed packed_frame(const machine::Machine& m, std::uint8_t* rows, palette::Rgb* colours)
{
    // A screen whose graphics show nothing (the order prompt) is black and its text alone:
    // 1 or 2 bits a pixel, a quarter or half the bytes to compress.
    const bool blank = graphics_blank(m);
    const TextLayer layer = text_layer(m, colours, blank ? 1 : 16);
    Packed p;
    p.count = layer.count;
    p.depth = 1;
    while ((1 << p.depth) < p.count) {
        p.depth *= 2;
    }
    p.row_bytes = static_cast<std::size_t>(gvram::width * p.depth / 8);
    write_rows(m, layer, p.depth, rows, p.row_bytes + 1, 1);
    return p;
}

void indexed_rect(const machine::Machine& m, const machine::Rect& area, std::uint8_t* index)
{
    const machine::Rect r = machine::clipped(area, gvram::whole);
    if (!r.empty()) {
        index_area(m, r, index + static_cast<std::size_t>(r.y0) * gvram::width + r.x0,
                   gvram::width);
    }
}

void indexed_frame(const machine::Machine& m, std::uint8_t* index)
{
    indexed_rect(m, gvram::whole, index);
}

machine::Rect changed_part(const std::uint8_t* now, const std::uint8_t* before,
                           const machine::Rect& within)
{
    const machine::Rect r = machine::clipped(within, gvram::whole);
    machine::Rect b = gvram::untouched;
    const auto w = static_cast<std::size_t>(r.width());
    for (int y = r.y0; y < r.y1; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * gvram::width + r.x0;
        const std::uint8_t* n = now + row;
        const std::uint8_t* o = before + row;
        if (w == 0 || std::memcmp(n, o, w) == 0) {
            continue;
        }
        std::size_t first = 0;
        while (n[first] == o[first]) {
            ++first;
        }
        std::size_t last = w - 1;
        while (n[last] == o[last]) {
            --last;
        }
        b.x0 = std::min(b.x0, r.x0 + static_cast<int>(first));
        b.x1 = std::max(b.x1, r.x0 + static_cast<int>(last) + 1);
        b.y0 = std::min(b.y0, y);
        b.y1 = y + 1;
    }
    return b.empty() ? machine::Rect{} : b;
}

void index_colours(palette::Mode mode, palette::Rgb* colours)
{
    for (int i = 0; i < 16; ++i) {
        colours[i] = palette::rgb(mode, static_cast<std::uint8_t>(i));
    }
    for (int a = 0; a < 8; ++a) {
        colours[text_index + a] = text_rgb(static_cast<std::uint8_t>(a));
    }
}

} // namespace compose
