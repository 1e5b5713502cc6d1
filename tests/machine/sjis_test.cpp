// Shift-JIS decoding: every two-byte code against the C library's converters, and the rule for
// invalid and truncated bytes.
#include <gtest/gtest.h>

#include <string>

#include "host/text/converter.h"
#include "machine/sjis.h"

namespace {

// Converts with iconv; false when iconv refuses the input.
bool convert(const char* from, const std::string& in, std::string& out)
{
    unicode::Converter c("UTF-8", from);
    if (!c.ok()) {
        ADD_FAILURE() << "no iconv converter for " << from;
        return false;
    }
    return c.whole(in, out);
}

int code_points(const std::string& utf8)
{
    int n = 0;
    for (unsigned char c : utf8) {
        n += (c & 0xC0) != 0x80;
    }
    return n;
}

TEST(Sjis, EveryTwoByteCodeMeansTheSameCharacterAsInTheConvertersTables)
{
    int compared = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string bytes = {static_cast<char>(lead), static_cast<char>(trail)};
            std::string via_sjis;
            if (!convert("SHIFT_JIS", bytes, via_sjis) || code_points(via_sjis) != 1) {
                continue; // not a two-byte character in the converter's table
            }
            const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
            const sjis::Char c = sjis::decode(p, 2);
            ASSERT_TRUE(c.valid && c.wide) << std::hex << lead << " " << trail;
            ASSERT_EQ(c.length, 2);
            // EUC-JP spells a JIS X 0208 code as its two bytes with the high bit set.
            const std::string euc = {static_cast<char>((c.code >> 8) | 0x80),
                                     static_cast<char>((c.code & 0xFF) | 0x80)};
            std::string via_jis;
            ASSERT_TRUE(convert("EUC-JP", euc, via_jis)) << std::hex << c.code;
            EXPECT_EQ(via_jis, via_sjis) << std::hex << lead << " " << trail;
            ++compared;
        }
    }
    EXPECT_GT(compared, 6800); // the whole of JIS X 0208 was compared
}

TEST(Sjis, SingleBytesAndInvalidOrTruncatedSequences)
{
    struct Case {
        std::string bytes;
        bool valid, wide;
        int length;
        unsigned code;
    };
    const Case cases[] = {
        {"A", true, false, 1, 'A'},
        {"\xdd", true, false, 1, 0xDD},                  // half-width katakana N
        {"\x81\x40", true, true, 2, 0x2121},             // the ideographic space
        {"\xea\xa4", true, true, 2, 0x7426},             // the last code of JIS X 0208
        {std::string("\x82", 1), false, false, 1, 0x82}, // a lead byte at the end
        {"\x82\x20", false, false, 1, 0x82},             // a lead byte with a bad trail byte
        {"\x82\x7f", false, false, 1, 0x82},
        {"\x80", false, false, 1, 0x80},
        {"\xa0", false, false, 1, 0xA0},
        {"\xf0\x40", false, false, 1, 0xF0},
        {"\xff", false, false, 1, 0xFF},
    };
    for (const Case& c : cases) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        const sjis::Char d = sjis::decode(p, c.bytes.size());
        EXPECT_EQ(d.valid, c.valid) << std::hex << c.code;
        EXPECT_EQ(d.wide, c.wide) << std::hex << c.code;
        EXPECT_EQ(d.length, c.length) << std::hex << c.code;
        EXPECT_EQ(d.code, c.code) << std::hex << c.code;
    }
}

} // namespace
