// The text screen's cell writes, cursor movement and scrolling.
#include "machine/tvram.h"

#include <algorithm>

namespace tvram {

namespace {

void blank_row(Tvram& t, int row)
{
    for (int c = 0; c < columns; ++c) {
        cell(t, row, c) = Cell{};
    }
    touch(t, row, 0, row, columns - 1);
}

void scroll_up(Tvram& t)
{
    const int last = last_row(t);
    auto first = t.cells.begin();
    // Rows 1 to last move up one; the forward copy works because the destination starts before the
    // source. With last 23, cells 80 to 1919 land on 0 to 1839 and row 24 stays.
    std::copy(first + columns, first + (last + 1) * columns, first);
    touch(t, 0, 0, last, columns - 1);
    blank_row(t, last);
}

} // namespace

void clear(Tvram& t)
{
    // The old cursor cell may lie below the rows blanked here, so it is touched separately.
    touch_cursor(t);
    for (int r = 0; r <= last_row(t); ++r) {
        blank_row(t, r);
    }
    t.cursor_row = 0;
    t.cursor_col = 0;
}

void line_feed(Tvram& t)
{
    touch_cursor(t);
    // A cursor still on row 24 once the function-key row shows is pulled back to 23.
    if (t.cursor_row >= last_row(t)) {
        t.cursor_row = last_row(t);
        scroll_up(t);
    } else {
        ++t.cursor_row;
    }
    touch_cursor(t);
}

void carriage_return(Tvram& t)
{
    touch_cursor(t);
    t.cursor_col = 0;
    touch_cursor(t);
}

void cursor_left(Tvram& t, int n)
{
    touch_cursor(t);
    t.cursor_col = std::max(0, t.cursor_col - n);
    touch_cursor(t);
}

void write_char(Tvram& t, Kind kind, std::uint16_t code, std::uint8_t attr)
{
    const int width = kind == Kind::wide_left ? 2 : 1;
    // A full-width character at column 79 would end at 81, so it wraps whole.
    if (t.cursor_col + width > columns) {
        carriage_return(t);
        line_feed(t);
    }
    cell(t, t.cursor_row, t.cursor_col) = Cell{code, kind, attr};
    if (width == 2) {
        cell(t, t.cursor_row, t.cursor_col + 1) = Cell{code, Kind::wide_right, attr};
    }
    touch(t, t.cursor_row, t.cursor_col, t.cursor_row, t.cursor_col + width - 1);
    t.cursor_col += width;
    touch_cursor(t);
    // Wrapping at once keeps the column below 80 for the next write.
    if (t.cursor_col >= columns) {
        carriage_return(t);
        line_feed(t);
    }
}

} // namespace tvram
