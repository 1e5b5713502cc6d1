// PC98_LINE_RATE: a positive whole number of lines a second, or the settings error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/process/settings.h"

namespace {

const char* line_rate_value = nullptr;

const char* lookup(const char* name)
{
    return std::strcmp(name, "PC98_LINE_RATE") == 0 ? line_rate_value : nullptr;
}

TEST(LineRateSetting, TakesPositiveWholeNumbers)
{
    const struct {
        const char* value;
        long rate;
    } good[] = {{nullptr, 0}, {"", 0},       {"1", 1},
                {"250", 250}, {"0250", 250}, {"2147483647", 2147483647},
                {"0", 0},     {"max", 0}};
    for (const auto& g : good) {
        line_rate_value = g.value;
        host::Settings s;
        std::string error;
        EXPECT_TRUE(host::parse_settings(lookup, s, error)) << g.value << ": " << error;
        EXPECT_EQ(s.line_rate, g.rate) << (g.value != nullptr ? g.value : "unset");
        // Unset, each display takes its own pace; 0 and max are flat out in every display.
        EXPECT_EQ(s.line_rate_set, g.value != nullptr && *g.value != '\0')
            << (g.value != nullptr ? g.value : "unset");
    }
}

TEST(LineRateSetting, RefusesEverythingElse)
{
    // The value as the message shows it, on one line: control characters and bytes that are
    // not UTF-8 escaped, the rest as it is. Null: as given.
    const struct {
        const char* value;
        const char* shown;
    } bad[] = {
        {"-0", nullptr},
        {"MAX", nullptr},
        {"max ", nullptr},
        {"-5", nullptr},
        {"+5", nullptr},
        {" 5", nullptr},
        {"5 ", nullptr},
        {"12x", nullptr},
        {"1.5", nullptr},
        {"2147483648", nullptr},
        {"99999999999999999999", nullptr},
        {"5\n", "5\\n"},
        {"\r\t5", "\\r\\t5"},
        {"5\x1b[2J", "5\\x1b[2J"},
        {"5\x7f", "5\\x7f"},
        {"5\xff", "5\\xff"},
        {"\xc3(5", "\\xc3(5"}, // not UTF-8
        {"\xc0\xb5", "\\xc0\\xb5"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"}, // overlong, a surrogate
        {"\xc2\x85"
         "5",
         "\\xc2\\x855"}, // a C1 control (NEL)
        {"\xef\xbc\x95", nullptr},
        {"5\xe2\x80\xa6", nullptr}, // UTF-8 text stays
    };
    for (const auto& b : bad) {
        line_rate_value = b.value;
        host::Settings s;
        std::string error;
        EXPECT_FALSE(host::parse_settings(lookup, s, error)) << b.value;
        EXPECT_EQ(error,
                  std::string("edamaru: PC98_LINE_RATE: bad value '") +
                      (b.shown != nullptr ? b.shown : b.value) +
                      "' (expected a whole number of lines a second, 1 or more, or 0 or max for "
                      "no limit)");
    }
}

} // namespace
