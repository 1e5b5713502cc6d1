// The window's speed keys: the pace after a sequence of presses, from several starting paces.
#include <gtest/gtest.h>

#include <string>

#include "host/controls/speed.h"

namespace {

TEST(Speed, KeysStepThePaceBetweenOneLineASecondAndFlatOut)
{
    struct Case {
        long start;
        const char* keys; // f faster, s slower, m flat out on/off, p pause on/off
        const char* shown;
    };
    const Case cases[] = {
        {4000, "", "4000 lines/s"},
        {4000, "f", "8000 lines/s"},
        {4000, "ss", "1000 lines/s"},
        {3, "ss", "1 line/s"},
        {3, "sss", "1 line/s"}, // no slower than a line a second
        {1, "f", "2 lines/s"},
        {4000, "ffffffffff", "4096000 lines/s"},
        {4000, "fffffffffff", "flat out"},         // 4000 * 2^11 is past the fastest pace
        {4000, "fffffffffffff", "flat out"},       // flat out stays
        {4000, "fffffffffffs", "4096000 lines/s"}, // back where flat out was reached from
        {4000, "m", "flat out"},
        {4000, "mm", "4000 lines/s"},
        {4000, "ms", "4000 lines/s"},
        {4000, "mf", "flat out"},
        {0, "s", "4194304 lines/s"}, // started flat out: slower is the fastest pace
        {0, "m", "4194304 lines/s"},
        {4000, "p", "paused"},
        {4000, "pf", "paused"}, // the pace changes under the pause
        {4000, "pfp", "8000 lines/s"},
        {4000, "pp", "4000 lines/s"},
    };
    for (const Case& c : cases) {
        speed::Pace p;
        p.rate = c.start;
        for (const char* k = c.keys; *k != '\0'; ++k) {
            switch (*k) {
            case 'f':
                p = speed::faster(p);
                break;
            case 's':
                p = speed::slower(p);
                break;
            case 'm':
                p = speed::toggle_flat_out(p);
                break;
            default:
                p = speed::toggle_pause(p);
                break;
            }
        }
        EXPECT_EQ(speed::describe(p), c.shown) << c.start << " then '" << c.keys << "'";
    }
}

} // namespace
