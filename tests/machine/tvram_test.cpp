// The text screen: where characters land at the end of a row and at the bottom of the screen.
#include <gtest/gtest.h>

#include "machine/tvram.h"

namespace {

void write_singles(tvram::Tvram& t, int n, char c)
{
    for (int i = 0; i < n; ++i) {
        tvram::write_char(t, tvram::Kind::single, static_cast<std::uint16_t>(c), 7);
    }
}

// A full-width character never splits across rows: at column 79 it moves to the next row
// whole, and column 79 stays blank; at column 78 it fills the row and the cursor wraps.
TEST(Tvram, FullWidthCharactersWrapWhole)
{
    static tvram::Tvram t;
    tvram::clear(t);
    write_singles(t, 79, 'a');
    tvram::write_char(t, tvram::Kind::wide_left, 0x2422, 7);
    EXPECT_EQ(tvram::cell(t, 0, 79).code, 0x20);
    EXPECT_EQ(tvram::cell(t, 1, 0).kind, tvram::Kind::wide_left);
    EXPECT_EQ(tvram::cell(t, 1, 1).kind, tvram::Kind::wide_right);
    EXPECT_EQ(tvram::cell(t, 1, 1).code, 0x2422);
    EXPECT_EQ(t.cursor_row, 1);
    EXPECT_EQ(t.cursor_col, 2);

    tvram::clear(t);
    write_singles(t, 78, 'a');
    tvram::write_char(t, tvram::Kind::wide_left, 0x2422, 7);
    EXPECT_EQ(tvram::cell(t, 0, 78).kind, tvram::Kind::wide_left);
    EXPECT_EQ(tvram::cell(t, 0, 79).kind, tvram::Kind::wide_right);
    EXPECT_EQ(t.cursor_row, 1);
    EXPECT_EQ(t.cursor_col, 0);
}

// Writing past the last row scrolls the screen up one row: the top row goes, the others move
// up, and the new bottom row is blank but for what was written. The function-key row is the
// console's only while it is hidden.
TEST(Tvram, TheBottomRowScrollsTheScreenUp)
{
    for (const bool fkey_row : {true, false}) {
        static tvram::Tvram t;
        t.fkey_row_visible = fkey_row;
        tvram::clear(t);
        const int last = tvram::last_row(t);
        EXPECT_EQ(last, fkey_row ? 23 : 24);
        for (int r = 0; r <= last; ++r) {
            tvram::write_char(t, tvram::Kind::single, static_cast<std::uint16_t>('A' + r), 7);
            if (r < last) {
                tvram::carriage_return(t);
                tvram::line_feed(t);
            }
        }
        write_singles(t, 79, '.'); // the bottom row is full: the cursor wraps and scrolls
        EXPECT_EQ(t.cursor_row, last);
        EXPECT_EQ(t.cursor_col, 0);
        EXPECT_EQ(tvram::cell(t, 0, 0).code, 'B') << fkey_row;
        EXPECT_EQ(tvram::cell(t, last - 1, 0).code, 'A' + last) << fkey_row;
        EXPECT_EQ(tvram::cell(t, last - 1, 79).code, '.') << fkey_row;
        EXPECT_EQ(tvram::cell(t, last, 0).code, 0x20) << fkey_row;
        tvram::line_feed(t);
        EXPECT_EQ(tvram::cell(t, 0, 0).code, 'C') << fkey_row;
        if (fkey_row) {
            EXPECT_EQ(tvram::cell(t, tvram::fkey_row, 0).code, 0x20);
        }
    }
}

} // namespace
