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

void set(std::uint8_t* rgb, int x, int y, palette::Rgb c)
{
    std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * gvram::width + x) * 3;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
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

// Calls `ink(x, y, attr)` for every pixel of the text screen that shows in the text colour
// `attr`: the glyphs' set bits on the rows shown, then the cursor.
template <typename Ink>
void overlay_text(const tvram::Tvram& t, Ink ink)
{
    const int shown_rows = t.fkey_row_visible ? tvram::rows : tvram::fkey_row;
    for (int row = 0; row < shown_rows; ++row) {
        for (int col = 0; col < tvram::columns; ++col) {
            const tvram::Cell& cell = tvram::cell(t, row, col);
            if (cell.kind == tvram::Kind::single && cell.code == 0x20) {
                continue;
            }
            for (int r = 0; r < 16; ++r) {
                const std::uint8_t bits = glyph_row(cell, r);
                for (int b = 0; b < 8; ++b) {
                    if (bits & (0x80u >> b)) {
                        ink(col * 8 + b, row * 16 + r, cell.attr);
                    }
                }
            }
        }
    }
    if (t.cursor_visible && t.cursor_row < shown_rows) {
        for (int r = 14; r < 16; ++r) {
            for (int b = 0; b < 8; ++b) {
                ink(t.cursor_col * 8 + b, t.cursor_row * 16 + r, tvram::attr_white);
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
    palette::Rgb colours[16];
    for (int i = 0; i < 16; ++i) {
        colours[i] = palette::rgb(m.mode, static_cast<std::uint8_t>(i));
    }
    const palette::Rgb black{0, 0, 0};
    for (int y = 0; y < gvram::height; ++y) {
        for (int x = 0; x < gvram::width; ++x) {
            set(rgb, x, y,
                m.graphics.display_on ? colours[gvram::get(m.graphics, x, y) & 15] : black);
        }
    }
    overlay_text(m.text,
                 [rgb](int x, int y, std::uint8_t attr) { set(rgb, x, y, text_rgb(attr)); });
}

int index_frame(const machine::Machine& m, std::uint8_t* index, palette::Rgb* colours)
{
    // The recorder's fixed indices first; then each text index that is shown becomes the
    // entry of the same RGB among the graphics colours, or an entry of its own after them.
    indexed_frame(m, index);
    palette::Rgb fixed[index_count];
    index_colours(m.mode, fixed);
    std::copy(fixed, fixed + 16, colours);
    int count = 16;
    constexpr std::uint8_t unset = 0xFF;
    std::uint8_t entry[index_count - text_index];
    std::fill(entry, entry + (index_count - text_index), unset);
    for (std::size_t i = 0; i < indexed_bytes; ++i) {
        if (index[i] < text_index) {
            continue;
        }
        std::uint8_t& e = entry[index[i] - text_index];
        if (e == unset) {
            const palette::Rgb c = fixed[index[i]];
            int k = 0;
            while (k < count && !same(colours[k], c)) {
                ++k;
            }
            if (k == count) {
                colours[count++] = c;
            }
            e = static_cast<std::uint8_t>(k);
        }
        index[i] = e;
    }
    return count;
}

void indexed_frame(const machine::Machine& m, std::uint8_t* index)
{
    if (m.graphics.display_on) {
        const std::uint8_t* px = m.graphics.px.data();
        for (std::size_t i = 0; i < indexed_bytes; ++i) {
            index[i] = px[i] & 15;
        }
    } else {
        std::memset(index, 0, indexed_bytes); // colour 0 is black in both modes
    }
    overlay_text(m.text, [index](int x, int y, std::uint8_t attr) {
        index[static_cast<std::size_t>(y) * gvram::width + x] =
            static_cast<std::uint8_t>(text_index + (attr & 7));
    });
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
