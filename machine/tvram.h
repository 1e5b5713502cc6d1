// The text screen of the machine: 80 x 25 character cells and the cursor.
#pragma once

#include <array>
#include <cstdint>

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

struct Tvram {
    std::array<Cell, columns * rows> cells{};
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_visible = true;
    bool fkey_row_visible = true;
};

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
