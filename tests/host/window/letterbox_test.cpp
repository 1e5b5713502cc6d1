// The screen's place in the window: whole factors, square pixels, centred with black bars.
#include <gtest/gtest.h>

#include "host/window/letterbox.h"

TEST(Letterbox, WholeFactorCentred)
{
    struct Case {
        int w, h;
        struct {
            int x, y, w, h;
        } at; // where the screen goes
    };
    const Case cases[] = {
        {640, 400, {0, 0, 640, 400}},
        {1280, 800, {0, 0, 1280, 800}},
        {1300, 850, {10, 25, 1280, 800}},
        {1279, 1000, {319, 300, 640, 400}},  // one pixel short of factor 2 across
        {1920, 1080, {320, 140, 1280, 800}}, // full HD: factor 2, never stretched to fill
        {3840, 2160, {320, 80, 3200, 2000}}, // 4K: 6 would fit across, 5 down
        {600, 300, {0, 0, 640, 400}},        // too small: factor 1 from the corner
    };
    for (const Case& c : cases) {
        const machine::Rect r = letterbox::place(c.w, c.h);
        EXPECT_EQ(r.x0, c.at.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y0, c.at.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width(), c.at.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.height(), c.at.h) << c.w << "x" << c.h;
        EXPECT_EQ(r.width() * letterbox::screen_height, r.height() * letterbox::screen_width);
    }
}

TEST(Letterbox, InitialFactor)
{
    EXPECT_EQ(letterbox::initial(0, 1920, 1040), 2);
    EXPECT_EQ(letterbox::initial(0, 3840, 2120), 3); // at most 3 unless asked
    EXPECT_EQ(letterbox::initial(0, 1024, 740), 1);
    EXPECT_EQ(letterbox::initial(0, 800, 300), 1);  // never below 1
    EXPECT_EQ(letterbox::initial(5, 1024, 740), 5); // PC98_SCALE wins
}
