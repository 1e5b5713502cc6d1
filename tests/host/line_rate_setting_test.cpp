// PC98_LINE_RATE: a positive whole number of lines a second, or the settings error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/settings.h"

namespace {

// Each test puts one value in line_rate_value and then has host::parse_settings read it back
// through lookup, so the value must be set before the parse.
const char* line_rate_value = nullptr;

const char* lookup(const char* name)
{
    // Every other name reads as unset, so no other setting can cause an error here.
    return std::strcmp(name, "PC98_LINE_RATE") == 0 ? line_rate_value : nullptr;
}

TEST(LineRateSetting, TakesPositiveWholeNumbers)
{
    const struct {
        const char* value;
        // A rate of 0 covers unset, "0" and "max" alike; "0250" is decimal 250, not octal 168.
        long rate;
    } good[] = {{nullptr, 0}, {"1", 1}, {"250", 250}, {"0250", 250}, {"2147483647", 2147483647},
                {"0", 0}, {"max", 0}};
    for (const auto& g : good) {
        line_rate_value = g.value;
        host::Settings s;
        std::string error;
        EXPECT_TRUE(host::parse_settings(lookup, s, error)) << g.value << ": " << error;
        EXPECT_EQ(s.line_rate, g.rate) << (g.value != nullptr ? g.value : "unset");
        // Unset, each display takes its own pace; 0 and max are flat out in every display.
        EXPECT_EQ(s.line_rate_set, g.value != nullptr) << (g.value != nullptr ? g.value : "unset");
    }
}

TEST(LineRateSetting, RefusesEverythingElse)
{
    // 2147483648 is one past the largest rate taken, and the twenty-digit value overflows even 64
    // bits.
    for (const char* bad : {"", "-0", "MAX", "max ", "-5", "+5", " 5", "5 ", "12x", "1.5", "2147483648",
                            "99999999999999999999"}) {
        line_rate_value = bad;
        host::Settings s;
        std::string error;
        EXPECT_FALSE(host::parse_settings(lookup, s, error)) << bad;
        // The whole message is compared, so rewording it in the parser breaks this test.
        EXPECT_EQ(error, std::string("edamaru: PC98_LINE_RATE: bad value '") + bad +
                             "' (expected a whole number of lines a second, 1 or more, or 0 or max for "
                             "no limit)");
    }
}

} // namespace
