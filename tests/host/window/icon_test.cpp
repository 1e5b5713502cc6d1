// The window's icon: a whole tree in the machine's colours on a transparent ground.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "host/window/icon.h"
#include "machine/palette.h"

namespace {

// Checks the icon's pixels in one pass that gathers the distinct opaque colours, the opaque count
// and the count touching the border. The colours are then compared with a set built from the
// machine's 16-colour palette, and the counts with their bounds.
TEST(Icon, AWholeTreeInTheMachinesColours)
{
    const std::vector<std::uint8_t> px = icon::rgba();
    ASSERT_EQ(px.size(), static_cast<std::size_t>(icon::size * icon::size * 4));
    std::set<std::tuple<int, int, int>> palette_colours;
    // Starts at 1, so entry 0's colour passes only if another entry shares it.
    for (std::uint8_t c = 1; c < 16; ++c) {
        const palette::Rgb rgb = palette::rgb(palette::Mode::colours16, c);
        palette_colours.insert({rgb.r, rgb.g, rgb.b});
    }
    std::set<std::tuple<int, int, int>> used;
    int opaque = 0;
    int on_edge = 0;
    for (int y = 0; y < icon::size; ++y) {
        for (int x = 0; x < icon::size; ++x) {
            // Rows run one after another, four bytes a pixel with alpha last: x 2, y 0 starts at
            // byte 8.
            const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * icon::size + x) * 4];
            ASSERT_TRUE(p[3] == 0 || p[3] == 255) << x << "," << y;
            if (p[3] == 0) {
                continue;
            }
            ++opaque;
            used.insert({p[0], p[1], p[2]});
            // The condition adds 0 or 1, so a corner pixel counts once.
            on_edge += x == 0 || y == 0 || x == icon::size - 1 || y == icon::size - 1;
        }
    }
    for (const auto& c : used) {
        EXPECT_EQ(palette_colours.count(c), 1u) << "a colour the machine does not have";
    }
    EXPECT_EQ(used.size(), 8u); // the eight generations' colours
    EXPECT_GT(opaque, 300);
    EXPECT_LT(opaque, icon::size * icon::size / 2);
    EXPECT_EQ(on_edge, 0); // nothing cut off at the border
}

} // namespace
