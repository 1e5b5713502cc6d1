// The help overlay: drawn over a copy of the picture, inside its box only, readable.
#include <gtest/gtest.h>

#include <vector>

#include "host/controls/overlay.h"
#include "machine/compose.h"

namespace {

TEST(Overlay, HelpChangesOnlyItsBoxAndLeavesThePictureShowingThrough)
{
    static machine::Machine m;
    m.graphics.display_on = true;
    gvram::fill(m.graphics, 10); // light green everywhere
    std::vector<std::uint8_t> picture(compose::frame_bytes);
    compose::frame(m, picture.data());
    std::vector<std::uint8_t> shown = picture;
    overlay::draw_help(shown.data());

    const overlay::Rect box = overlay::help_box();
    EXPECT_GE(box.x, 0);
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.x + box.w, 640);
    EXPECT_LE(box.y + box.h, 400);
    long outside = 0;
    long white = 0;
    long dimmed = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            const std::size_t p = (static_cast<std::size_t>(y) * 640 + x) * 3;
            const bool in = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
            const bool same = shown[p] == picture[p] && shown[p + 1] == picture[p + 1] &&
                              shown[p + 2] == picture[p + 2];
            if (!in) {
                outside += !same;
                continue;
            }
            white += shown[p] == 255 && shown[p + 1] == 255 && shown[p + 2] == 255;
            // The green of the picture, dimmed: still there, darker.
            dimmed += shown[p + 1] > 0 && shown[p + 1] < picture[p + 1];
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(white, 2000);               // the border and the text of eleven lines
    EXPECT_GT(dimmed, box.w * box.h / 2); // most of the box is the dimmed picture
    // The machine's screens are untouched: composing again gives the picture as it was.
    std::vector<std::uint8_t> again(compose::frame_bytes);
    compose::frame(m, again.data());
    EXPECT_TRUE(again == picture);
}

} // namespace
