// The host's overlays: drawn over a copy of the picture, inside their box only, readable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/controls/overlay.h"
#include "machine/compose.h"

namespace {

TEST(Overlay, EachChangesOnlyItsBoxAndLeavesThePictureShowingThrough)
{
    static const std::string saved = "screenshot saved as /home/user/edamaru-0001.png";
    struct Case {
        const char* what;
        void (*draw)(std::uint8_t* rgb);
        machine::Rect box;
        long white; // at least so many white pixels: the border and the text
    };
    const Case cases[] = {
        {"the help", overlay::draw_help, overlay::help_box(), 2000}, // eleven lines
        {"a note", [](std::uint8_t* rgb) { overlay::draw_note(rgb, saved); },
         overlay::note_box(saved), 1000},
        // A line longer than the picture is cut to it: the box stays on the picture.
        {"a note too long", [](std::uint8_t* rgb) { overlay::draw_note(rgb, saved + saved); },
         overlay::note_box(saved + saved), 1000},
    };
    for (const Case& c : cases) {
        static machine::Machine m;
        m.graphics.display_on = true;
        gvram::fill(m.graphics, 10); // light green everywhere
        std::vector<std::uint8_t> picture(compose::frame_bytes);
        compose::frame(m, picture.data());
        std::vector<std::uint8_t> shown = picture;
        c.draw(shown.data());

        const machine::Rect& box = c.box;
        EXPECT_FALSE(box.empty()) << c.what;
        EXPECT_GE(box.x0, 0) << c.what;
        EXPECT_GE(box.y0, 0) << c.what;
        EXPECT_LE(box.x1, 640) << c.what;
        EXPECT_LE(box.y1, 400) << c.what;
        long outside = 0;
        long white = 0;
        long dimmed = 0;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 640; ++x) {
                const std::size_t p = (static_cast<std::size_t>(y) * 640 + x) * 3;
                const bool in = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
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
        EXPECT_EQ(outside, 0) << c.what;
        EXPECT_GT(white, c.white) << c.what;
        EXPECT_GT(dimmed, box.width() * box.height() / 2) << c.what; // mostly the picture, dimmed
        // The machine's screens are untouched: composing again gives the picture as it was.
        std::vector<std::uint8_t> again(compose::frame_bytes);
        compose::frame(m, again.data());
        EXPECT_TRUE(again == picture) << c.what;
    }
}

} // namespace
