// Composition of the text screen over the graphics screen, and the glyphs it takes from the ROM.
#include <gtest/gtest.h>

#include <vector>

#include "machine/compose.h"
#include "machine/font.h"

namespace {

struct Frame {
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(compose::frame_bytes);
    palette::Rgb at(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * gvram::width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

bool same(palette::Rgb a, palette::Rgb b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

Frame compose_of(const machine::Machine& m)
{
    Frame f;
    compose::frame(m, f.rgb.data());
    return f;
}

TEST(Compose, TextPixelsLieOverTheGraphicsScreen)
{
    static machine::Machine m;
    m.text.cursor_visible = false;
    m.graphics.display_on = true;
    gvram::fill(m.graphics, 2);
    tvram::write_char(m.text, tvram::Kind::single, 'A', tvram::attr_white);
    const Frame f = compose_of(m);
    const font::Glyph a = font::half('A');
    int text_pixels = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool ink = a.rows[y] & (0x8000u >> x);
            text_pixels += ink;
            EXPECT_TRUE(
                same(f.at(x, y), ink ? palette::Rgb{255, 255, 255} : palette::Rgb{0, 204, 0}))
                << x << "," << y;
        }
    }
    EXPECT_GT(text_pixels, 10);
    EXPECT_TRUE(same(f.at(639, 399), {0, 204, 0}));

    // With the graphics display off only the text is seen.
    m.graphics.display_on = false;
    EXPECT_TRUE(same(compose_of(m).at(639, 399), {0, 0, 0}));
}

TEST(Compose, FullWidthCharactersTakeTwoCellsAndTheHiddenRowShowsNothing)
{
    static machine::Machine m;
    m.text.cursor_visible = false;
    tvram::write_char(m.text, tvram::Kind::wide_left, 0x3B5E, tvram::attr_white); // a kanji
    EXPECT_EQ(m.text.cursor_col, 2);
    const font::Glyph k = font::wide(0x3B5E);
    const Frame f = compose_of(m);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool ink = k.rows[y] & (0x8000u >> x);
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
    const auto blank = [](const font::Glyph& g) {
        for (int r = 0; r < 16; ++r) {
            if (g.rows[r] != 0) {
                return false;
            }
        }
        return true;
    };
    const font::Glyph none = font::wide(0x2F21); // row 15 is empty in JIS X 0208
    const font::Glyph box = font::wide(0x7F7F);
    EXPECT_EQ(none.rows, box.rows);
    EXPECT_FALSE(blank(none));
    EXPECT_TRUE(blank(font::half(' ')));
    EXPECT_TRUE(blank(font::wide(0x2121))); // the ideographic space
    EXPECT_FALSE(blank(font::half(0xDD)));  // half-width katakana
    EXPECT_EQ(font::half(0x01).rows, font::placeholder_half().rows);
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
        m = machine::Machine{};
        m.mode = c.mode;
        m.graphics.display_on = c.display_on;
        for (int y = 0; y < gvram::height; ++y) {
            for (int x = 0; x < gvram::width; ++x) {
                gvram::put(m.graphics, x, y, static_cast<std::uint8_t>((x / 7 + y / 5) & 15));
            }
        }
        for (std::uint8_t a = 0; a < 8; ++a) {
            tvram::write_char(m.text, tvram::Kind::single, static_cast<std::uint16_t>('A' + a), a);
        }
        tvram::write_char(m.text, tvram::Kind::wide_left, 0x3B5E, 0x06);
        tvram::write_char(m.text, tvram::Kind::invalid, 0xFF, 0x05);
        m.text.cursor_visible = c.cursor;
        m.text.fkey_row_visible = c.fkey_row;
        tvram::cell(m.text, tvram::fkey_row, 3) = {'F', tvram::Kind::single, 0x02};

        const Frame f = compose_of(m);
        std::vector<std::uint8_t> index(compose::indexed_bytes);
        compose::indexed_frame(m, index.data());
        palette::Rgb colours[compose::index_count];
        compose::index_colours(c.mode, colours);
        int mismatches = 0;
        int text_pixels = 0;
        for (int y = 0; y < gvram::height; ++y) {
            for (int x = 0; x < gvram::width; ++x) {
                const std::uint8_t i = index[static_cast<std::size_t>(y) * gvram::width + x];
                ASSERT_LT(i, compose::index_count) << c.what;
                text_pixels += i >= compose::text_index;
                mismatches += !same(colours[i], f.at(x, y));
            }
        }
        EXPECT_EQ(mismatches, 0) << c.what;
        EXPECT_GT(text_pixels, 100) << c.what;
    }
}

// Every kind of screen the machine can show: the indexed picture must be the RGB one.
TEST(Compose, TheIndexedFrameIsTheSamePictureWithTheGraphicsColoursFirst)
{
    struct Case {
        const char* what;
        palette::Mode mode;
        bool display_on;
        int colours_drawn;         // graphics colours 0 to N-1 in stripes
        std::uint8_t attr1, attr2; // the colours of the two characters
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
        {"display off, blue text", palette::Mode::colours16, false, 16, 1, 1, 17},
        {"one colour, white text", palette::Mode::colours16, true, 1, 7, 7, 16},
    };
    for (const Case& c : cases) {
        static machine::Machine m;
        m = machine::Machine{};
        m.mode = c.mode;
        m.graphics.display_on = c.display_on;
        for (int y = 0; y < gvram::height; ++y) {
            for (int x = 0; x < gvram::width; ++x) {
                const int colour = (x / 40) % c.colours_drawn;
                gvram::put(m.graphics, x, y, static_cast<std::uint8_t>(colour));
            }
        }
        tvram::write_char(m.text, tvram::Kind::single, 'A', c.attr1);
        tvram::write_char(m.text, tvram::Kind::wide_left, 0x3B5E, c.attr2);
        tvram::write_char(m.text, tvram::Kind::single, 'B', c.attr1);
        const Frame f = compose_of(m);
        std::vector<std::uint8_t> index(compose::frame_pixels);
        palette::Rgb colours[compose::max_colours];
        const int count = compose::index_frame(m, index.data(), colours);
        EXPECT_EQ(count, c.expected_count) << c.what;
        ASSERT_LE(count, compose::max_colours);
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(same(colours[i], palette::rgb(c.mode, static_cast<std::uint8_t>(i))))
                << c.what << ": " << i;
        }
        for (int i = 16; i < count; ++i) {
            for (int j = 0; j < i; ++j) {
                EXPECT_FALSE(same(colours[i], colours[j])) << c.what << ": " << i << " " << j;
            }
        }
        int differ = 0;
        for (int y = 0; y < gvram::height; ++y) {
            for (int x = 0; x < gvram::width; ++x) {
                const std::uint8_t e = index[static_cast<std::size_t>(y) * gvram::width + x];
                ASSERT_LT(e, count) << c.what;
                differ += !same(colours[e], f.at(x, y));
            }
        }
        EXPECT_EQ(differ, 0) << c.what;
    }
}

} // namespace
