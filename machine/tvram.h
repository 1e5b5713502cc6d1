// The text screen of the machine: 80 x 25 character cells and the cursor.
#pragma once

#include <array>
#include <cstdint>

#include "machine/rect.h"

namespace tvram {

constexpr int columns = 80;
constexpr int rows = 25;
constexpr int fkey_row = 24; // the function-key row at the bottom

// What a cell shows: a single-byte character, or one half of a full-width one (both halves
// hold its JIS code), or the placeholder of an invalid byte.
enum class Kind : std::uint8_t { single, wide_left, wide_right, invalid };

// Attribute bits: the text colour (PC-98 order: bit 0 blue, bit 1 red, bit 2 green).
constexpr std::uint8_t attr_white = 0x07;

struct Cell {
    std::uint16_t code = 0x20;
    Kind kind = Kind::single;
    std::uint8_t attr = attr_white;
};

// The cells touched and the box untouched, as the graphics screen keeps them (in cells).
constexpr machine::Rect all_cells{0, 0, columns, rows};
constexpr machine::Rect untouched{columns, rows, 0, 0};

// `touched` is the box of the cells that may show otherwise since the host last looked
// (machine::take_changed): cells written, the cursor's cell before and after it moved. The
// functions below keep it; whoever changes a cell, the cursor or what is visible directly
// touches what changed (`touch`, `touch_cursor`, `touch_all`).
struct Tvram {
    std::array<Cell, columns * rows> cells{};
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_visible = true;
    bool fkey_row_visible = true;
    machine::Rect touched = all_cells;
};

// Widens `touched` by the cells from (row_lo, col_lo) to (row_hi, col_hi), both included.
inline void touch(Tvram& t, int row_lo, int col_lo, int row_hi, int col_hi)
{
    machine::Rect& b = t.touched;
    b.x0 = col_lo < b.x0 ? col_lo : b.x0;
    b.y0 = row_lo < b.y0 ? row_lo : b.y0;
    b.x1 = col_hi >= b.x1 ? col_hi + 1 : b.x1;
    b.y1 = row_hi >= b.y1 ? row_hi + 1 : b.y1;
}

// The cursor's cell (the cursor shows in its two bottom rows), kept on the screen.
inline void touch_cursor(Tvram& t)
{
    const int row = t.cursor_row < 0 ? 0 : (t.cursor_row >= rows ? rows - 1 : t.cursor_row);
    const int col = t.cursor_col < 0 ? 0 : (t.cursor_col >= columns ? columns - 1 : t.cursor_col);
    touch(t, row, col, row, col);
}

inline void touch_all(Tvram& t)
{
    t.touched = all_cells;
}

// The last row the cursor may use: the function-key row is the console's only while hidden.
inline int last_row(const Tvram& t)
{
    return t.fkey_row_visible ? fkey_row - 1 : fkey_row;
}

inline Cell& cell(Tvram& t, int row, int col)
{
    return t.cells[static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(col)];
}

inline const Cell& cell(const Tvram& t, int row, int col)
{
    return t.cells[static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(col)];
}

// Blanks the console's rows and puts the cursor at the top-left corner.
void clear(Tvram& t);

// Writes one character at the cursor and moves the cursor past it, wrapping at the end of a
// row and scrolling at the bottom. A full-width character takes two cells and never splits
// across rows. Called by the console for every character it shows.
void write_char(Tvram& t, Kind kind, std::uint16_t code, std::uint8_t attr);

// Carriage return, line feed and backspace as the console moves the cursor for them.
void carriage_return(Tvram& t);
void line_feed(Tvram& t);
void cursor_left(Tvram& t, int cells);

} // namespace tvram
