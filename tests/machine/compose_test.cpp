// Composition of the text screen over the graphics screen, and the glyphs it takes from the ROM.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/compose.h"
#include "machine/font.h"

namespace {

// An RGB picture with three bytes a pixel, row after row from the top left. The buffer starts as
// zeros, so it is black until something is composed into it. The accessor checks no bounds, so x
// must stay in 0 to 639 and y in 0 to 399.
struct Frame {
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(compose::frame_bytes);
    palette::Rgb at(int x, int y) const
    {
        // The cast comes first, so the whole sum is done in std::size_t. For the last pixel, (639,
        // 399), it gives (399 * 640 + 639) * 3 = 767997, the red byte, with green and blue in the
        // two bytes after it.
        const std::size_t i = (static_cast<std::size_t>(y) * gvram::width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// The tests compare colours channel by channel through this, and add up its negation to count the
// pixels that differ.
bool same(palette::Rgb a, palette::Rgb b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Composes the machine into a fresh picture of its own, so two pictures taken before and after a
// change to the machine can be compared without one overwriting the other.
Frame compose_of(const machine::Machine& m)
{
    Frame f;
    compose::frame(m, f.rgb.data());
    return f;
}

TEST(Compose, TextPixelsLieOverTheGraphicsScreen)
{
    static machine::Machine m;
    // With the cursor hidden, the glyph's own pixels are the only white ones expected where the
    // picture is compared.
    m.text.cursor_visible = false;
    m.graphics.display_on = true;
    // Colour 2 is the {0, 204, 0} expected below wherever the glyph has no ink.
    gvram::fill(m.graphics, 2);
    tvram::write_char(m.text, tvram::Kind::single, 'A', tvram::attr_white);
    const Frame f = compose_of(m);
    const font::Glyph a = font::half('A');
    int text_pixels = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Bit 15 of a glyph row is its leftmost pixel. A half-width glyph uses only the upper
            // byte: x = 0 tests 0x8000 and x = 7 tests 0x0100.
            const bool ink = a.rows[y] & (0x8000u >> x);
            text_pixels += ink;
            EXPECT_TRUE(
                same(f.at(x, y), ink ? palette::Rgb{255, 255, 255} : palette::Rgb{0, 204, 0}))
                << x << "," << y;
        }
    }
    // A blank glyph would satisfy the loop with no text drawn at all, so some ink has to be there.
    EXPECT_GT(text_pixels, 10);
    EXPECT_TRUE(same(f.at(639, 399), {0, 204, 0}));

    // With the graphics display off only the text is seen.
    m.graphics.display_on = false;
    // The fill with colour 2 is still in the graphics memory. Only the switch has changed, and it
    // alone must turn this corner black.
    EXPECT_TRUE(same(compose_of(m).at(639, 399), {0, 0, 0}));
}

TEST(Compose, FullWidthCharactersTakeTwoCellsAndTheHiddenRowShowsNothing)
{
    static machine::Machine m;
    m.text.cursor_visible = false;
    // The write starts in column 0 and covers two cells, so the cursor must end in column 2 rather
    // than 1.
    tvram::write_char(m.text, tvram::Kind::wide_left, 0x3B5E, tvram::attr_white); // a kanji
    EXPECT_EQ(m.text.cursor_col, 2);
    const font::Glyph k = font::wide(0x3B5E);
    const Frame f = compose_of(m);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // A full-width glyph uses all 16 bits of the row: x = 15 tests 0x0001, the last pixel
            // of the second cell.
            const bool ink = k.rows[y] & (0x8000u >> x);
            // Red alone is enough here, since the picture holds just white ink and black ground,
            // 255 or 0.
            EXPECT_EQ(f.at(x, y).r, ink ? 255 : 0) << x << "," << y;
        }
    }
    m.text.fkey_row_visible = false;
    tvram::cell(m.text, tvram::fkey_row, 0) = {'A', tvram::Kind::single, tvram::attr_white};
    const Frame hidden = compose_of(m);
    for (int y = 384; y < 400; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(hidden.at(x, y).r, 0);
        }
    }
}

TEST(Compose, TheFontRomHasTheProgramsGlyphsAndPlaceholdersForTheRest)
{
    // A glyph is blank when all of its 16 rows are zero. One set bit anywhere makes it visible.
    const auto blank = [](const font::Glyph& g) {
        for (int r = 0; r < 16; ++r) {
            if (g.rows[r] != 0) {
                return false;
            }
        }
        return true;
    };
    const font::Glyph none = font::wide(0x2F21); // row 15 is empty in JIS X 0208
    // Both bytes lie past 0x7E, the last value a JIS X 0208 byte can have, so no character can be
    // here and the ROM must answer with its placeholder.
    const font::Glyph box = font::wide(0x7F7F);
    EXPECT_EQ(none.rows, box.rows);
    // The placeholder must itself be visible, so that a missing character is not taken for a
    // space.
    EXPECT_FALSE(blank(none));
    EXPECT_TRUE(blank(font::half(' ')));
    EXPECT_TRUE(blank(font::wide(0x2121))); // the ideographic space
    EXPECT_FALSE(blank(font::half(0xDD)));  // half-width katakana
    // A control code has no picture of its own, so the half-width side answers with its
    // placeholder too.
    EXPECT_EQ(font::half(0x01).rows, font::placeholder_half().rows);
    // A kanji, a hiragana, a katakana, a full-width digit and a full-width letter. Each must be
    // neither blank nor the placeholder, because either one would mean that the ROM lacks the
    // glyph.
    for (unsigned jis : {0x3B5Eu, 0x2422u, 0x2527u, 0x2330u, 0x2349u}) {
        EXPECT_FALSE(blank(font::wide(static_cast<std::uint16_t>(jis)))) << std::hex << jis;
        EXPECT_NE(font::wide(static_cast<std::uint16_t>(jis)).rows, box.rows) << std::hex << jis;
    }
}

// The palette image is the RGB frame exactly, pixel for pixel, through its colour table: for
// each display mode, with the graphics display on and off, coloured and full-width text, the
// cursor and the function-key row.
TEST(Compose, TheIndexedFrameIsTheFrameThroughItsColours)
{
    struct Case {
        const char* what;
        palette::Mode mode;
        bool display_on;
        bool cursor;
        bool fkey_row;
    };
    const Case cases[] = {
        {"16 colours, display on", palette::Mode::colours16, true, true, true},
        {"16 colours, display off", palette::Mode::colours16, false, true, false},
        {"8 colours, display on", palette::Mode::colours8, true, false, false},
        {"8 colours, display off", palette::Mode::colours8, false, false, true},
    };
    for (const Case& c : cases) {
        static machine::Machine m;
        // The machine is static and outlives each turn of the loop, so without this the text,
        // cursor and modes of one case would leak into the next.
        m = machine::Machine{};
        m.mode = c.mode;
        m.graphics.display_on = c.display_on;
        for (int y = 0; y < gvram::height; ++y) {
            for (int x = 0; x < gvram::width; ++x) {
                // Blocks 7 pixels wide and 5 high, each one colour on from its neighbour, run
                // through all 16 colours. They do not line up with the 8 by 16 cells, so
                // characters lie over several colours. At (639, 399) the value is (91 + 79) & 15 =
                // 10.
                gvram::put(m.graphics, x, y, static_cast<std::uint8_t>((x / 7 + y / 5) & 15));
            }
        }
        // The letters A to H, one for each of the attributes 0 to 7, so every text colour is on
        // the screen, black included.
        for (std::uint8_t a = 0; a < 8; ++a) {
            tvram::write_char(m.text, tvram::Kind::single, static_cast<std::uint16_t>('A' + a), a);
        }
        tvram::write_char(m.text, tvram::Kind::wide_left, 0x3B5E, 0x06);
        tvram::write_char(m.text, tvram::Kind::invalid, 0xFF, 0x05);
        m.text.cursor_visible = c.cursor;
        m.text.fkey_row_visible = c.fkey_row;
        // Set in all the cases but visible in only two of them, so both composers must follow the
        // switch and not just the cell.
        tvram::cell(m.text, tvram::fkey_row, 3) = {'F', tvram::Kind::single, 0x02};

        const Frame f = compose_of(m);
        std::vector<std::uint8_t> index(compose::frame_pixels);
        compose::indexed_frame(m, index.data());
        palette::Rgb colours[compose::max_colours];
        // The table depends on the mode alone and not on what is drawn, so an index has the same
        // meaning in every picture of that mode.
        compose::index_colours(c.mode, colours);
        int mismatches = 0;
        int text_pixels = 0;
        for (int y = 0; y < gvram::height; ++y) {
            for (int x = 0; x < gvram::width; ++x) {
                const std::uint8_t i = index[static_cast<std::size_t>(y) * gvram::width + x];
                // This must stop the test, because the index is used to read the colour table just
                // below.
                ASSERT_LT(i, compose::max_colours) << c.what;
                // Indices from text_index up are text pixels, even where their RGB equals a
                // graphics colour. That lets text be counted here without looking at colours.
                text_pixels += i >= compose::text_index;
                // Adding up the differences gives one result for each case instead of one for each
                // of 256000 pixels.
                mismatches += !same(colours[i], f.at(x, y));
            }
        }
        EXPECT_EQ(mismatches, 0) << c.what;
        // Without text in the picture, the comparison above would say nothing about how text is
        // indexed.
        EXPECT_GT(text_pixels, 100) << c.what;
    }
}

// Every kind of screen the machine can show: the palette picture must be the RGB one.
TEST(Compose, ThePaletteFrameIsTheSamePictureWithTheGraphicsColoursFirst)
{
    struct Case {
        const char* what;
        palette::Mode mode;
        bool display_on;
        // With N = 1 the whole graphics screen holds colour 0, which counts as showing nothing.
        int colours_drawn;         // graphics colours 0 to N-1 in stripes
        std::uint8_t attr1, attr2; // the colours of the two characters
        // The graphics entries, 16 or black alone, plus each text or cursor colour whose RGB is
        // not there yet. With the display off, blue text and the white cursor make 1 + 2 = 3.
        int expected_count;
    };
    const Case cases[] = {
        // White text is colour 15's white, black text colour 0's.
        {"16 colours and white text", palette::Mode::colours16, true, 16, 7, 0, 16},
        // Yellow text (red + green) is a colour of its own: 17, past 4 bits a pixel.
        {"16 colours and yellow text", palette::Mode::colours16, true, 16, 6, 7, 17},
        {"16 colours, yellow and blue text", palette::Mode::colours16, true, 16, 6, 1, 18},
        // In 8-colour mode every text colour is one of the graphics ones.
        {"8 colours and yellow text", palette::Mode::colours8, true, 16, 6, 1, 16},
        // Where the graphics show nothing, black and the text's colours alone.
        {"display off, blue text and the white cursor", palette::Mode::colours16, false, 16, 1, 1,
         3},
        {"one colour, white text", palette::Mode::colours16, true, 1, 7, 7, 2},
    };
    for (const Case& c : cases) {
        static machine::Machine m;
        m = machine::Machine{};
        m.mode = c.mode;
        m.graphics.display_on = c.display_on;
        for (int y = 0; y < gvram::height; ++y) {
            for (int x = 0; x < gvram::width; ++x) {
                // Sixteen stripes of 40 pixels fill the 640 exactly: x = 639 gives 15, so no
                // colour is left out when N is 16.
                const int colour = (x / 40) % c.colours_drawn;
                gvram::put(m.graphics, x, y, static_cast<std::uint8_t>(colour));
            }
        }
        tvram::write_char(m.text, tvram::Kind::single, 'A', c.attr1);
        tvram::write_char(m.text, tvram::Kind::wide_left, 0x3B5E, c.attr2);
        tvram::write_char(m.text, tvram::Kind::single, 'B', c.attr1);
        const Frame f = compose_of(m);
        std::vector<std::uint8_t> rows(compose::packed_bytes);
        palette::Rgb colours[compose::max_colours];
        const compose::Packed p = compose::packed_frame(m, rows.data(), colours);
        const int count = p.count;
        EXPECT_EQ(count, c.expected_count) << c.what;
        // The loops below read the colour table up to this count, so a larger one has to end the
        // test first.
        ASSERT_LE(count, compose::max_colours);
        // The count tells the two forms apart in this table: its cases expect 16 or more entries
        // with the graphics colours, and 2 or 3 when black stands alone.
        const int graphics = count >= 16 ? 16 : 1;
        for (int i = 0; i < graphics; ++i) {
            EXPECT_TRUE(same(colours[i], palette::rgb(c.mode, static_cast<std::uint8_t>(i))))
                << c.what << ": " << i;
        }
        // Each entry after the graphics ones must be new. A text colour equal to any earlier entry
        // should have shared that entry instead. Repeats among the graphics colours themselves are
        // not checked.
        for (int i = graphics; i < count; ++i) {
            for (int j = 0; j < i; ++j) {
                EXPECT_FALSE(same(colours[i], colours[j])) << c.what << ": " << i << " " << j;
            }
        }
        int differ = 0;
        for (int y = 0; y < gvram::height; ++y) {
            for (int x = 0; x < gvram::width; ++x) {
                // Rows are row_bytes + 1 apart, and the last + 1 steps over the byte that leads
                // each row.
                const std::uint8_t* row = rows.data() + y * (p.row_bytes + 1) + 1;
                const int bit = x * p.depth;
                // Pixels are packed from the high bits down. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shift 8 - 4 - 4 = 0, mask 15, which is the low half of that byte. At 8
                // bits the shift is 0 and the mask 255.
                const int e = (row[bit / 8] >> (8 - p.depth - bit % 8)) & ((1 << p.depth) - 1);
                // Only the first count entries are filled in, so an index past them would look up
                // a meaningless colour.
                ASSERT_LT(e, count) << c.what;
                differ += !same(colours[e], f.at(x, y));
            }
        }
        EXPECT_EQ(differ, 0) << c.what;
    }
}

// The snapshot's rows: the indexed picture packed at the fewest bits a pixel that hold its
// entries, each row after a zero byte. The reference is the recorder's fixed indices: the
// palette is the graphics colours (black alone where the graphics show nothing), then each
// text colour's RGB in the order its first pixel comes (row by row, left to right) unless an
// entry before has it.
TEST(Compose, ThePackedFrameIsTheIndexedPictureInTheOrderItsColoursCome)
{
    // One character set straight into its cell, so a case can scatter text in any order without a
    // cursor to follow.
    struct Text {
        int row, col;
        char c;
        std::uint8_t attr;
    };
    struct Case {
        const char* what;
        palette::Mode mode;
        bool display_on;
        bool drawn; // colours in stripes on the graphics screen, or nothing but colour 0
        bool fkey_row;
        std::vector<Text> text;
        int cursor_row, cursor_col;    // -1: hidden
        std::vector<palette::Rgb> own; // the entries after the graphics colours, in order
        int depth;
    };
    // In a text attribute 1 is blue, 2 red and 4 green, each at full 255: 6 gives yellow, 5 cyan
    // and 7 white. The graphics green of the 16-colour mode is only 204, which shows why a text
    // colour may need an entry of its own there.
    const palette::Rgb yellow{255, 255, 0};
    const palette::Rgb blue{0, 0, 255};
    const palette::Rgb red{255, 0, 0};
    const palette::Rgb cyan{0, 255, 255};
    const palette::Rgb white{255, 255, 255};
    const auto c16 = palette::Mode::colours16;
    // The table is laid out by hand, one case a row or two.
    // clang-format off
    const Case cases[] = {
        {"white prompt and cursor", c16, true, true, true, {{0, 0, 'A', 7}, {0, 1, 'g', 7}}, 0, 2,
         {}, 4},
        // 'a' starts four rows lower than 'T': yellow's first pixel comes before blue's.
        {"blue before yellow in the cells, yellow first in the rows", c16, true, true, true,
         {{3, 0, 'a', 1}, {3, 70, 'T', 6}}, -1, -1, {yellow, blue}, 8},
        // An underscore's one row lies under the cursor: red never shows.
        {"a red underscore under the cursor", c16, true, true, true,
         {{5, 9, '_', 2}, {6, 0, 'T', 6}}, 5, 9, {yellow}, 8},
        {"a hidden function-key row", c16, true, true, false,
         {{24, 0, 'T', 2}, {23, 79, 'a', 7}}, -1, -1, {}, 4},
        // In 8-colour mode every text colour is a graphics colour.
        {"8 colours", palette::Mode::colours8, true, true, true,
         {{0, 0, 'T', 6}, {10, 40, 'a', 1}}, 2, 3, {}, 4},
        {"three colours of their own: 8 bits a pixel", c16, true, true, true,
         {{2, 5, 'a', 2}, {2, 6, 'T', 5}, {20, 0, 'g', 6}}, -1, -1, {cyan, red, yellow}, 8},
        // Where the graphics show nothing, black and the text's colours alone.
        {"the graphics display off", c16, false, true, true,
         {{0, 0, 'T', 1}, {24, 79, 'g', 2}}, 1, 0, {blue, white, red}, 2},
        {"nothing drawn, the white prompt: 1 bit a pixel", c16, true, false, true,
         {{0, 0, 'A', 7}, {0, 1, 'g', 7}}, 0, 2, {white}, 1},
        {"nothing drawn, black text alone", c16, true, false, true,
         {{4, 4, 'T', 0}}, -1, -1, {}, 1},
        {"nothing drawn, four text colours: 4 bits", c16, true, false, true,
         {{9, 0, 'T', 1}, {9, 1, 'T', 2}, {9, 2, 'T', 6}, {9, 3, 'T', 7}}, -1, -1,
         {blue, red, yellow, white}, 4},
        {"nothing drawn in 8-colour mode", palette::Mode::colours8, true, false, true,
         {{0, 0, 'T', 6}}, 3, 0, {yellow, white}, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        static machine::Machine m;
        m = machine::Machine{};
        m.mode = c.mode;
        m.graphics.display_on = c.display_on;
        // When nothing is to be drawn the condition fails at once, and the graphics screen keeps
        // the colour 0 of a new machine.
        for (int y = 0; c.drawn && y < gvram::height; ++y) {
            for (int x = 0; x < gvram::width; ++x) {
                gvram::put(m.graphics, x, y, static_cast<std::uint8_t>((x / 7 + y / 5) & 15));
            }
        }
        for (const Text& t : c.text) {
            tvram::cell(m.text, t.row, t.col) = {static_cast<std::uint16_t>(t.c),
                                                 tvram::Kind::single, t.attr};
        }
        m.text.fkey_row_visible = c.fkey_row;
        m.text.cursor_visible = c.cursor_row >= 0;
        // A hidden cursor is given as -1, which is no cell. It is raised to 0 so that the position
        // stays valid.
        m.text.cursor_row = std::max(c.cursor_row, 0);
        m.text.cursor_col = std::max(c.cursor_col, 0);

        // The reference palette and picture, from the fixed indices.
        std::vector<std::uint8_t> fixed(compose::frame_pixels);
        compose::indexed_frame(m, fixed.data());
        palette::Rgb fixed_colours[compose::max_colours];
        compose::index_colours(c.mode, fixed_colours);
        // Both are needed: a drawn screen that is switched off shows as little as one holding only
        // colour 0.
        const int graphics = c.display_on && c.drawn ? 16 : 1;
        std::vector<palette::Rgb> want(fixed_colours, fixed_colours + graphics);
        // Maps a fixed index to its palette entry. Graphics indices map to themselves, or to entry
        // 0 when black stands alone. Text indices, from 16 up, start at -1, meaning not met yet.
        int entry[compose::max_colours];
        for (int i = 0; i < compose::max_colours; ++i) {
            entry[i] = i < graphics ? i : i < 16 ? 0 : -1;
        }
        std::vector<std::uint8_t> want_index(compose::frame_pixels);
        // Walking the picture in memory order is what sets the order of the entries. With the
        // display off, blue is met in row 0, the white cursor in row 1 and red in row 24, so they
        // become entries 1, 2 and 3.
        for (std::size_t i = 0; i < fixed.size(); ++i) {
            // A reference, so that the entry found for a text colour's first pixel is kept for all
            // its later ones.
            int& e = entry[fixed[i]];
            if (e < 0) {
                const palette::Rgb rgb = fixed_colours[fixed[i]];
                // The search covers the graphics colours too. White text over the 16 colours finds
                // the white already there and adds nothing.
                e = static_cast<int>(std::find_if(want.begin(), want.end(),
                                                  [&](palette::Rgb w) { return same(w, rgb); }) -
                                     want.begin());
                if (e == static_cast<int>(want.size())) {
                    want.push_back(rgb);
                }
            }
            want_index[i] = static_cast<std::uint8_t>(e);
        }
        // Checks the computed reference against the list written by hand, and must stop on a
        // difference, because the next loop reads as many entries as that list has.
        ASSERT_EQ(want.size(), graphics + c.own.size()) << c.what;
        for (std::size_t i = 0; i < c.own.size(); ++i) {
            EXPECT_TRUE(same(want[graphics + i], c.own[i])) << c.what << ": " << i;
        }

        // The filler makes untouched bytes visible: a row whose leading byte was never written
        // would not read as zero, and bytes past the last row can be checked for change.
        std::vector<std::uint8_t> rows(compose::packed_bytes, 0xEE);
        palette::Rgb colours[compose::max_colours];
        const compose::Packed p = compose::packed_frame(m, rows.data(), colours);
        ASSERT_EQ(p.count, static_cast<int>(want.size())) << c.what;
        // Depths go 1, 2, 4, 8. Two entries fit in 1 bit, four in 2, five already need 4, and
        // seventeen need 8.
        EXPECT_EQ(p.depth, c.depth) << c.what;
        // 640 pixels take 80, 160, 320 or 640 bytes at the four depths, without the leading byte.
        EXPECT_EQ(p.row_bytes, static_cast<std::size_t>(gvram::width * p.depth / 8)) << c.what;
        for (int i = 0; i < p.count; ++i) {
            EXPECT_TRUE(same(colours[i], want[i])) << c.what << ": " << i;
        }
        int differ = 0;
        int leads = 0;
        for (int y = 0; y < gvram::height; ++y) {
            const std::uint8_t* row = rows.data() + y * (p.row_bytes + 1);
            leads += row[0] != 0;
            for (int x = 0; x < gvram::width; ++x) {
                const int bit = x * p.depth;
                // The leading byte moves everything on by one. At 1 bit, x = 10 is in row[2], at
                // shift 8 - 1 - 2 = 5.
                const int got =
                    (row[1 + bit / 8] >> (8 - p.depth - bit % 8)) & ((1 << p.depth) - 1);
                differ += got != want_index[static_cast<std::size_t>(y) * gvram::width + x];
            }
        }
        EXPECT_EQ(leads, 0) << c.what;
        EXPECT_EQ(differ, 0) << c.what;
        // Nothing past the rows is touched.
        const std::size_t used = (p.row_bytes + 1) * gvram::height;
        EXPECT_EQ(std::count(rows.begin() + static_cast<long>(used), rows.end(), 0xEE),
                  static_cast<long>(rows.size() - used))
            << c.what;
    }
}

// What the host composes when it composes only what changed: each step's changed part is
// where it drew, and a picture kept so is always the one composed whole.
TEST(Compose, TheChangedPartIsWhatWasDrawn)
{
    // The expected rectangle is half open, with x1 and y1 just past the last pixel: the single
    // pixel (639, 399) gives {639, 399, 640, 400}.
    struct Case {
        const char* what;
        void (*draw)(machine::Machine& m);
        machine::Rect changed;
    };
    // Lines are bounded by the pixels they set on the screen, not by their end points. The one
    // from (600, 10) to (700, 20) has reached y = 13.9 at x = 639, drawn at 14, so its rectangle
    // ends at 640 and 15.
    const Case cases[] = {
        {"nothing", [](machine::Machine&) {}, {}},
        {"a line",
         [](machine::Machine& m) { gvram::line(m.graphics, 30, 90, 10, 40, 3); },
         {10, 40, 31, 91}},
        {"a line off the screen's right edge",
         [](machine::Machine& m) { gvram::line(m.graphics, 600, 10, 700, 20, 3); },
         {600, 10, 640, 15}},
        {"a line wholly off the screen",
         [](machine::Machine& m) { gvram::line(m.graphics, -50, -10, -5, -90, 3); },
         {}},
        {"a pixel",
         [](machine::Machine& m) { gvram::put(m.graphics, 639, 399, 1); },
         {639, 399, 640, 400}},
        // The cell written and the cursor's cell after it.
        {"a character",
         [](machine::Machine& m) {
             // Cell (2, 5) begins at x = 40, y = 32. The cell written and the one the cursor moves
             // to are 8 pixels each, which gives 40 to 56.
             m.text.cursor_row = 2;
             m.text.cursor_col = 5;
             tvram::write_char(m.text, tvram::Kind::single, 'A', tvram::attr_white);
         },
         {40, 32, 56, 48}},
        {"a full-width character at a row's end wraps",
         [](machine::Machine& m) {
             // Two cells do not fit in column 79, so the character goes to the start of row 1. One
             // rectangle has to span the end of row 0 and the start of row 1, which makes it the
             // full width of both rows.
             m.text.cursor_row = 0;
             m.text.cursor_col = 79;
             tvram::write_char(m.text, tvram::Kind::wide_left, 0x3B5E, tvram::attr_white);
         },
         {0, 0, 640, 32}},
    };
    for (const Case& c : cases) {
        static machine::Machine m;
        m = machine::Machine{};
        EXPECT_TRUE(machine::dirty(m)) << c.what << ": a new machine has not been shown";
        // A new machine counts as changed over its whole width. Taking that change also clears it,
        // so what is taken after the drawing is the drawing's alone.
        EXPECT_EQ(machine::take_changed(m).width(), gvram::width) << c.what;
        EXPECT_FALSE(machine::dirty(m)) << c.what;
        c.draw(m);
        const machine::Rect r = machine::take_changed(m);
        // An empty rectangle is judged only by being empty. Its corners carry no meaning, so they
        // are not compared.
        if (c.changed.empty()) {
            EXPECT_TRUE(r.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(r.x0, c.changed.x0) << c.what;
        EXPECT_EQ(r.y0, c.changed.y0) << c.what;
        EXPECT_EQ(r.x1, c.changed.x1) << c.what;
        EXPECT_EQ(r.y1, c.changed.y1) << c.what;
    }
}

TEST(Compose, APictureKeptByWhatChangedIsTheWholeOne)
{
    static machine::Machine m;
    m = machine::Machine{};
    m.graphics.display_on = true;
    // A fixed seed lets a failing step be reached again by running the same build.
    std::uint32_t seed = 12345;
    // Gives a number from 0 to n - 1, so n must be positive. The unsigned product wraps at 32 bits
    // by design, and the shift drops the low bits, which repeat soonest in a generator of this
    // kind.
    const auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    // Nothing has been taken from this machine yet, so the first rectangle must be the whole
    // screen. Any part it left out would still hold the filler and differ from the whole picture.
    std::vector<std::uint8_t> kept(compose::frame_pixels, 0xEE);
    std::vector<std::uint8_t> whole(compose::frame_pixels);
    for (int step = 0; step < 3000; ++step) {
        switch (next(8)) {
        case 0:
        case 1:
            // Ends run from -80 to 719 across and -80 to 479 down, so lines cross every edge and
            // some miss the screen altogether.
            gvram::line(m.graphics, next(800) - 80, next(560) - 80, next(800) - 80, next(560) - 80,
                        static_cast<std::uint8_t>(next(16)));
            break;
        case 2:
            tvram::write_char(m.text, tvram::Kind::single,
                              static_cast<std::uint16_t>(0x21 + next(90)),
                              static_cast<std::uint8_t>(next(8)));
            break;
        case 3:
            tvram::write_char(m.text, tvram::Kind::wide_left, 0x3B5E,
                              static_cast<std::uint8_t>(next(8)));
            break;
        case 4:
            tvram::carriage_return(m.text);
            tvram::line_feed(m.text);
            break;
        case 5:
            tvram::cursor_left(m.text, next(3));
            break;
        case 6:
            // Clearing and filling replace a whole screen, so they are kept rare: about one step
            // in 320 and one in 164. In between, the picture is built up from small changes.
            if (next(40) == 0) {
                tvram::clear(m.text);
            } else if (next(20) == 0) {
                gvram::fill(m.graphics, static_cast<std::uint8_t>(next(16)));
            }
            break;
        default:
            // The platform touches what it switches.
            if (next(10) == 0) {
                m.text.cursor_visible = !m.text.cursor_visible;
                // Writing the flag directly does not by itself report a change. Without this call
                // the cursor's cell could be left out of the next rectangle, and the kept picture
                // would go on showing its old state.
                tvram::touch_cursor(m.text);
            }
            break;
        }
        // Taken about once in four steps, so one rectangle often has to cover several changes to
        // both the text and the graphics.
        if (next(4) == 0) {
            const machine::Rect r = machine::take_changed(m);
            // Only the rectangle is composed again. The rest of the kept picture is left from
            // earlier steps, so a change missing from the rectangle shows up as a difference from
            // the whole one.
            compose::indexed_rect(m, r, kept.data());
            compose::indexed_frame(m, whole.data());
            // Stops at the first difference, as an error left in the kept picture would carry over
            // into later steps and hide which one caused it.
            ASSERT_TRUE(kept == whole) << "step " << step;
        }
    }
}

} // namespace
