// The composed screen as the headless backend saves it: the golden picture of a session, where
// the prompt and the question lie, and the colours of both display modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/files/png.h"
#include "tests/support/run.h"

namespace {

using testing_support::run_program;

struct Image {
    std::vector<std::uint8_t> rgb;
    int width = 0;
    int height = 0;
    std::uint32_t at(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    }
};

Image snapshot_of(const std::string& keys,
                  const std::vector<std::pair<std::string, std::string>>& env = {})
{
    const auto r = run_program({keys, env, true});
    EXPECT_EQ(r.status, 1);
    Image img;
    EXPECT_TRUE(host::read_png(r.snapshot, img.rgb, img.width, img.height)) << r.snapshot;
    EXPECT_EQ(img.width, 640);
    EXPECT_EQ(img.height, 400);
    return img;
}

constexpr std::uint32_t white = 0xFFFFFF;
constexpr std::uint32_t yellow = 0xFFFF88; // colour 14: levels (15, 15, 8)

// The golden pictures: order 3 for the shapes, order 15 for every colour of the palette (the
// generations' 1 to 15, the question's yellow, the text's white).
TEST(Snapshot, SessionsLookLikeTheGoldenPictures)
{
    const struct {
        const char* keys;
        const char* golden;
    } cases[] = {{"3\nn", "order3.png"}, {"15\nn", "order15.png"}};
    for (const auto& c : cases) {
        const Image got = snapshot_of(c.keys);
        Image golden;
        ASSERT_TRUE(host::read_png(std::string(EDAMARU_TEST_DIR "/host/golden/") + c.golden,
                                   golden.rgb, golden.width, golden.height));
        ASSERT_EQ(got.rgb.size(), golden.rgb.size());
        int differ = 0;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 640; ++x) {
                differ += got.at(x, y) != golden.at(x, y);
            }
        }
        EXPECT_EQ(differ, 0) << c.golden;
    }
}

TEST(Snapshot, PromptAndQuestionStayAboveTheTreeInTheirOwnPlaces)
{
    // Order 15 reaches highest of all trees; the 17 top rows must still hold only text.
    const Image img = snapshot_of("15\nn");
    int prompt = 0;
    int question = 0;
    int qx0 = 640, qx1 = -1, qy0 = 400, qy1 = -1;
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t c = img.at(x, y);
            if (c == 0) {
                continue;
            }
            if (c == white && x < 32 * 8 + 2 * 8 && y < 16) {
                ++prompt; // the prompt's 32 columns and the reply "15"
            } else if (c == yellow) {
                ++question;
                qx0 = std::min(qx0, x);
                qx1 = std::max(qx1, x);
                qy0 = std::min(qy0, y);
                qy1 = std::max(qy1, y);
            } else {
                ADD_FAILURE() << "pixel " << std::hex << c << " at " << std::dec << x << "," << y;
            }
        }
    }
    EXPECT_GT(prompt, 500);
    EXPECT_GT(question, 300);
    // The question's ink lies within its 200 x 16 box at (340, 0).
    EXPECT_GE(qx0, 340);
    EXPECT_LE(qx1, 539);
    EXPECT_GE(qy0, 0);
    EXPECT_LE(qy1, 15);
    EXPECT_GE(qx1, 530); // the closing parenthesis of "(y-n)" is drawn
}

// How many pixels of the text cell at `row`, `col` are lit.
int ink(const Image& img, int row, int col)
{
    int n = 0;
    for (int y = row * 16; y < row * 16 + 16; ++y) {
        for (int x = col * 8; x < col * 8 + 8; ++x) {
            n += img.at(x, y) != 0;
        }
    }
    return n;
}

TEST(Snapshot, BackspaceTakesCharactersOffTheScreenAcrossTheRowsWrap)
{
    // The prompt takes columns 0 to 31; a reply starting "1" draws an order-1 tree, and the
    // snapshot at the question shows the reply as the screen was left.
    const std::string xs(47, 'x');
    const struct {
        const char* name;
        std::string typed;
        std::vector<std::pair<int, int>> blank; // cells the Backspaces cleared
        std::vector<std::pair<int, int>> inked; // cells that keep their characters
    } cases[] = {
        {"the row's last character after the wrapped one",
         "1" + xs + "x\b\b",
         {{0, 79}, {1, 0}},
         {{0, 78}, {0, 32}}},
        {"a full-width character that wrapped whole, then the one before its gap",
         "1" + std::string(46, 'x') + "\x82\x50\b\b",
         {{1, 0}, {1, 1}, {0, 78}},
         {{0, 77}}},
        {"back onto the prompt's row and on",
         "1" + xs + "x\b\b\b\b",
         {{0, 77}, {0, 78}, {0, 79}, {1, 0}},
         {{0, 76}}},
    };
    for (const auto& c : cases) {
        const Image img = snapshot_of(c.typed + "\rn");
        for (const auto& [row, col] : c.blank) {
            EXPECT_EQ(ink(img, row, col), 0) << c.name << ": " << row << "," << col;
        }
        for (const auto& [row, col] : c.inked) {
            EXPECT_GT(ink(img, row, col), 0) << c.name << ": " << row << "," << col;
        }
    }
}

TEST(Snapshot, ColourNumbersShowInTheChosenDisplayMode)
{
    // An order-9 trunk is colour 9: light blue on 16 colours, plain blue on 8.
    const struct {
        const char* mode;
        std::uint32_t trunk;
    } cases[] = {{"16", 0x8888FF}, {"8", 0x0000FF}};
    for (const auto& c : cases) {
        const Image img = snapshot_of("9\nn", {{"PC98_COLORS", c.mode}});
        EXPECT_EQ(img.at(320, 395), c.trunk) << c.mode;
        EXPECT_EQ(img.at(320, 390), 0u) << c.mode;
    }
}

} // namespace
