// The generated character tables against the C library's converters, over every JIS X 0208
// code and every Unicode character, and the round trip between them.
#include <gtest/gtest.h>

#include <string>

#include "host/controls/keytable.h"
#include "host/text/converter.h"
#include "host/text/unicode.h"
#include "machine/sjis.h"

namespace {

std::string utf8_of(char32_t u)
{
    char b[4];
    return std::string(b, unicode::put_utf8(u, b));
}

struct Converters {
    unicode::Converter euc_to_utf8{"UTF-8", "EUC-JP"};
    unicode::Converter utf8_to_sjis{"SHIFT_JIS", "UTF-8"};
};

TEST(Unicode, EveryJisCodeShowsAsTheConverterSpellsIt)
{
    Converters c;
    ASSERT_TRUE(c.euc_to_utf8.ok());
    int mapped = 0;
    for (unsigned hi = 0x21; hi <= 0x7E; ++hi) {
        for (unsigned lo = 0x21; lo <= 0x7E; ++lo) {
            const auto jis = static_cast<std::uint16_t>(hi << 8 | lo);
            // EUC-JP spells a JIS X 0208 code as its two bytes with the high bit set.
            const std::string euc = {static_cast<char>(hi | 0x80), static_cast<char>(lo | 0x80)};
            std::string expected;
            const bool has = c.euc_to_utf8.whole(euc, expected);
            const char32_t u = unicode::unicode_of_jis(jis);
            if (!has) {
                EXPECT_EQ(u, 0u) << std::hex << jis;
                continue;
            }
            ASSERT_NE(u, 0u) << std::hex << jis;
            EXPECT_EQ(utf8_of(u), expected) << std::hex << jis;
            ++mapped;
        }
    }
    EXPECT_GT(mapped, 6800); // the whole of JIS X 0208
    for (unsigned outside : {0x0000u, 0x2120u, 0x2021u, 0x7F21u, 0x217Fu, 0xA1A1u, 0xFFFFu}) {
        EXPECT_EQ(unicode::unicode_of_jis(static_cast<std::uint16_t>(outside)), 0u)
            << std::hex << outside;
    }
}

TEST(Unicode, EveryCharacterBecomesTheShiftJisTheConverterGives)
{
    Converters c;
    ASSERT_TRUE(c.utf8_to_sjis.ok());
    int mapped = 0;
    for (char32_t u = 0x80; u <= 0x10FFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) {
            continue;
        }
        std::string bytes;
        const bool has = c.utf8_to_sjis.whole(utf8_of(u), bytes) && !bytes.empty();
        const std::uint16_t code = unicode::sjis_of_unicode(u);
        if (!has) {
            ASSERT_EQ(code, 0u) << std::hex << static_cast<unsigned>(u);
            continue;
        }
        const std::string got = code < 0x100 ? std::string(1, static_cast<char>(code))
                                             : std::string{static_cast<char>(code >> 8),
                                                           static_cast<char>(code & 0xFF)};
        ASSERT_EQ(got, bytes) << std::hex << static_cast<unsigned>(u);
        ++mapped;
    }
    EXPECT_GT(mapped, 6800);
    EXPECT_EQ(unicode::sjis_of_unicode(U'A'), 0u); // ASCII is the caller's
    EXPECT_EQ(unicode::sjis_of_unicode(0x110000), 0u);
}

// What the mirror shows a JIS code as, typed back in through an input method, is the same
// character on the machine.
TEST(Unicode, JisToUnicodeAndBackToShiftJisIsTheSameCharacter)
{
    int checked = 0;
    for (unsigned hi = 0x21; hi <= 0x7E; ++hi) {
        for (unsigned lo = 0x21; lo <= 0x7E; ++lo) {
            const auto jis = static_cast<std::uint16_t>(hi << 8 | lo);
            const char32_t u = unicode::unicode_of_jis(jis);
            if (u == 0) {
                continue;
            }
            std::uint8_t out[4];
            const std::size_t n = keys::text_to_sjis(utf8_of(u).c_str(), out, sizeof out);
            ASSERT_EQ(n, 2u) << std::hex << jis;
            const sjis::Char back = sjis::decode(out, n);
            ASSERT_TRUE(back.valid && back.wide) << std::hex << jis;
            EXPECT_EQ(back.code, jis) << std::hex << jis;
            ++checked;
        }
    }
    EXPECT_GT(checked, 6800);
}

} // namespace
