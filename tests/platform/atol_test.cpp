// The runtime's decimal conversion: 32-bit, wrapping, with the machine's rules for blanks.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

TEST(Atol, ConvertsAsTheMachinesRuntimeDoes)
{
    const std::pair<std::string, std::int32_t> cases[] = {
        {"7", 7},
        {" \t\n\v\f\r7", 7},
        {"+7", 7},
        {"-3", -3},
        {"007x", 7},
        {"7abc", 7},
        {"", 0},
        {"abc", 0},
        {"+", 0},
        {"+-7", 0},
        {"- 7", 0},
        {"\x82\x56", 0}, // a full-width 7 is no digit
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},
        {"4294967297", 1},
        {"-4294967295", 1},
        {"99999999999999999999", 1661992959}, // 10^20 - 1 modulo 2^32
    };
    for (const auto& [text, value] : cases) {
        std::string copy = text;
        EXPECT_EQ(atol(copy.data()), value) << "'" << text << "'";
    }
}
