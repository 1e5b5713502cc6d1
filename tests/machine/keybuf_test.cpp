// The keyboard buffer: keys come out in the order they went in, across the ring's end.
#include <gtest/gtest.h>

#include "machine/keybuf.h"

namespace {

TEST(Keybuf, KeepsTheOrderAcrossTheRingsEndAndRefusesWhenFull)
{
    static keybuf::Keybuf k;
    std::uint8_t next_in = 0;
    std::uint8_t next_out = 0;
    // Fill and drain in uneven steps so that the head passes the end of the array many times.
    for (int round = 0; round < 50; ++round) {
        const int in = 1 + (round * 37) % static_cast<int>(keybuf::capacity);
        for (int i = 0; i < in && keybuf::space(k) > 0; ++i) {
            ASSERT_TRUE(keybuf::push(k, next_in++));
        }
        const int out = 1 + (round * 53) % static_cast<int>(keybuf::capacity);
        for (int i = 0; i < out && !keybuf::empty(k); ++i) {
            ASSERT_EQ(keybuf::pop(k), next_out++) << "round " << round;
        }
    }
    while (keybuf::space(k) > 0) {
        keybuf::push(k, next_in++);
    }
    EXPECT_FALSE(keybuf::push(k, 0xFF));
    for (std::size_t i = 0; i < keybuf::capacity; ++i) {
        ASSERT_EQ(keybuf::pop(k), next_out++);
    }
    EXPECT_TRUE(keybuf::empty(k));
}

} // namespace
