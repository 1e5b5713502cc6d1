// The PNG files the program writes: palette images of 4 or 8 bits a pixel that read back as
// the very pixels given, with pHYs; RGB when a picture has more colours than a palette holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/files/png.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

struct Header {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour_type = 0;
    std::vector<std::string> chunks; // the chunk types in order
    std::size_t palette_entries = 0;
    std::vector<std::uint8_t> phys;
};

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t i)
{
    return std::uint32_t{b[i]} << 24 | std::uint32_t{b[i + 1]} << 16 |
           std::uint32_t{b[i + 2]} << 8 | b[i + 3];
}

// Walks the file's chunks as a decoder does; the CRCs are checked by read_png's libpng.
Header header_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    Header h;
    EXPECT_GE(b.size(), 8u);
    for (std::size_t i = 8; i + 12 <= b.size();) {
        const std::uint32_t n = be32(b, i);
        const std::string type(b.begin() + static_cast<long>(i) + 4,
                               b.begin() + static_cast<long>(i) + 8);
        h.chunks.push_back(type);
        if (type == "IHDR") {
            h.width = be32(b, i + 8);
            h.height = be32(b, i + 12);
            h.depth = b[i + 16];
            h.colour_type = b[i + 17];
        } else if (type == "PLTE") {
            h.palette_entries = n / 3;
        } else if (type == "pHYs") {
            h.phys.assign(b.begin() + static_cast<long>(i) + 8,
                          b.begin() + static_cast<long>(i) + 8 + n);
        }
        i += 12 + n;
    }
    return h;
}

class Png : public testing::Test {
protected:
    // A directory of its own (mkdtemp): a name made of the test's seed and address was the
    // same in two test processes started at once, and one's end removed the other's files.
    fs::path dir_ = testing_support::temp_dir();
};

// An RGB picture of `colours` distinct colours in stripes, `width` odd on purpose in some
// cases, so that a 4-bit row ends in half a byte.
std::vector<std::uint8_t> stripes(int width, int height, int colours)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int c = (x + 3 * y) % colours;
            rgb.push_back(static_cast<std::uint8_t>(c & 0xFF));
            rgb.push_back(static_cast<std::uint8_t>(c >> 8));
            rgb.push_back(static_cast<std::uint8_t>(255 - (c & 0xFF)));
        }
    }
    return rgb;
}

TEST_F(Png, PicturesReadBackAsTheirPixelsInTheSmallestFormThatHoldsThem)
{
    const struct {
        int width, height, colours;
        int depth, colour_type;
    } cases[] = {
        {640, 400, 16, 4, 3}, {640, 400, 17, 8, 3}, {7, 3, 2, 4, 3},
        {5, 5, 1, 4, 3},      {301, 20, 256, 8, 3}, {300, 20, 257, 8, 2},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> rgb = stripes(c.width, c.height, c.colours);
        const std::string path = (dir_ / "p.png").string();
        std::string error;
        ASSERT_TRUE(host::write_png(path, rgb.data(), c.width, c.height, error)) << error;
        const Header h = header_of(path);
        const std::string what = std::to_string(c.colours) + " colours";
        EXPECT_EQ(h.width, static_cast<std::uint32_t>(c.width)) << what;
        EXPECT_EQ(h.height, static_cast<std::uint32_t>(c.height)) << what;
        EXPECT_EQ(h.depth, c.depth) << what;
        EXPECT_EQ(h.colour_type, c.colour_type) << what;
        if (c.colour_type == 3) {
            EXPECT_EQ(h.palette_entries, static_cast<std::size_t>(c.colours)) << what;
        }
        // 2835 pixels a metre both ways, unit the metre.
        EXPECT_EQ(h.phys, (std::vector<std::uint8_t>{0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}))
            << what;
        ASSERT_FALSE(h.chunks.empty());
        EXPECT_EQ(h.chunks.front(), "IHDR");
        EXPECT_EQ(h.chunks.back(), "IEND");
        std::vector<std::uint8_t> back;
        int w = 0;
        int hgt = 0;
        ASSERT_TRUE(host::read_png(path, back, w, hgt)) << what;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(hgt, c.height);
        EXPECT_TRUE(back == rgb) << what;
    }
}

TEST_F(Png, AnIndexedPictureKeepsItsPaletteOrder)
{
    const palette::Rgb colours[3] = {{1, 2, 3}, {200, 100, 50}, {0, 0, 0}};
    // Indices 2 1 0 and 0 1 2 as two rows of 4-bit pixels, each after its filter byte.
    const std::uint8_t rows[6] = {0, 0x21, 0x00, 0, 0x01, 0x20};
    const std::string path = (dir_ / "i.png").string();
    std::string error;
    ASSERT_TRUE(host::write_png_rows(path, rows, 4, colours, 3, 3, 2, error, host::Replace::rename))
        << error;
    std::vector<std::uint8_t> back;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(host::read_png(path, back, w, h));
    const std::vector<std::uint8_t> expected = {0, 0, 0, 200, 100, 50, 1, 2, 3,
                                                1, 2, 3, 200, 100, 50, 0, 0, 0};
    EXPECT_EQ(back, expected);
    EXPECT_EQ(header_of(path).depth, 4);
}

// Rows laid out already, as the snapshot's are: 1, 2, 4 and 8 bits a pixel, odd widths whose
// last byte is part filled; written over the file of the case before, by exchange.
TEST_F(Png, RowsLaidOutAlreadyReadBackAsTheirPixels)
{
    const struct {
        int width, height, depth, count;
    } cases[] = {{5, 3, 4, 3},  {640, 400, 4, 16}, {7, 2, 8, 20},   {1, 1, 4, 1},
                 {13, 3, 1, 2}, {11, 4, 2, 4},     {640, 400, 1, 2}};
    const std::string path = (dir_ / "rows.png").string();
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                                 std::to_string(c.depth) + " bits";
        std::vector<palette::Rgb> colours;
        for (int i = 0; i < c.count; ++i) {
            colours.push_back({static_cast<std::uint8_t>(i * 12), static_cast<std::uint8_t>(i),
                               static_cast<std::uint8_t>(255 - i)});
        }
        const std::size_t row_bytes = (static_cast<std::size_t>(c.width) * c.depth + 7) / 8;
        std::vector<std::uint8_t> rows((row_bytes + 1) * c.height, 0);
        std::vector<std::uint8_t> want;
        for (int y = 0; y < c.height; ++y) {
            std::uint8_t* row = rows.data() + y * (row_bytes + 1) + 1;
            for (int x = 0; x < c.width; ++x) {
                const int i = (x * 5 + y) % c.count;
                const int bit = x * c.depth;
                row[bit / 8] |= static_cast<std::uint8_t>(i << (8 - c.depth - bit % 8));
                want.insert(want.end(), {colours[i].r, colours[i].g, colours[i].b});
            }
        }
        std::string error;
        ASSERT_TRUE(host::write_png_rows(path, rows.data(), c.depth, colours.data(), c.count,
                                         c.width, c.height, error, host::Replace::exchange))
            << what << ": " << error;
        const Header h = header_of(path);
        EXPECT_EQ(h.depth, c.depth) << what;
        EXPECT_EQ(h.colour_type, 3) << what;
        EXPECT_EQ(h.palette_entries, static_cast<std::size_t>(c.count)) << what;
        EXPECT_EQ(h.phys, (std::vector<std::uint8_t>{0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}))
            << what;
        std::vector<std::uint8_t> back;
        int w = 0;
        int hgt = 0;
        ASSERT_TRUE(host::read_png(path, back, w, hgt)) << what;
        EXPECT_EQ(w, c.width) << what;
        EXPECT_EQ(hgt, c.height) << what;
        EXPECT_TRUE(back == want) << what;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

} // namespace
