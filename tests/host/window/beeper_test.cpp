// The beeper's samples: a 2 kHz square wave for 100 ms, then 50 ms of silence.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/window/beeper.h"

TEST(Beeper, TwoKilohertzToneThenSilence)
{
    for (const int rate : {48000, 44100, 22050, 8000}) {
        const std::vector<std::int16_t> s = beeper::beep(rate);
        ASSERT_EQ(s.size(), static_cast<std::size_t>(rate * 150 / 1000)) << rate;
        const std::size_t tone = static_cast<std::size_t>(rate / 10);
        // The tone: a square wave at one level, its sign flipping at every half period.
        int flips = 0;
        for (std::size_t i = 0; i < tone; ++i) {
            EXPECT_EQ(std::abs(s[i]), std::abs(s[0])) << rate << " sample " << i;
            if (i > 0 && (s[i] > 0) != (s[i - 1] > 0)) {
                ++flips;
            }
        }
        EXPECT_GT(std::abs(s[0]), 1000) << rate;
        // 200 periods in 100 ms: 400 half periods, so 399 flips between them.
        EXPECT_EQ(flips, 399) << rate;
        // Each half period lasts rate / 4000 samples, give or take one.
        std::size_t run = 1;
        for (std::size_t i = 1; i < tone; ++i) {
            if ((s[i] > 0) != (s[i - 1] > 0)) {
                EXPECT_NEAR(static_cast<double>(run), rate / 4000.0, 1.0) << rate;
                run = 0;
            }
            ++run;
        }
        for (std::size_t i = tone; i < s.size(); ++i) {
            ASSERT_EQ(s[i], 0) << rate << " sample " << i;
        }
    }
}
