// Typed terminal text to the machine's Shift-JIS bytes: a table of characters, cuts and
// erasures, and the character sets a locale may name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host/terminal/terminal_input.h"
#include "tests/support/expected.h"

namespace {

using testing_support::hex;

struct Typed {
    const char* name;
    std::string bytes;   // as the terminal sends them, in UTF-8
    std::string machine; // what the machine gets, in hex
};

// The row's name stands for it in test names and messages (not its bytes).
void PrintTo(const Typed& t, std::ostream* os)
{
    *os << t.name;
}

// DEL (0x7F) is the terminal's erase key; it passes as it is (the backend makes it 0x08).
const Typed utf8_cases[] = {
    {"Katakana", "ア", "8341"},
    {"FullWidthDigits", "１５", "82508254"},
    {"TheReplyOfTheIssue", "ア１５", "834182508254"},
    {"HalfWidthKatakanaN", "ﾝ", "dd"},
    {"AsciiAsItIs", "y\\~", "795c7e"},
    {"ControlsAsTheyAre", std::string("\r\n\x7f\x03\x1b\0", 6), "0d0a7f031b00"},
    {"ACharacterShiftJisLacksIsDropped", "1é2😀3", "313233"},
    {"BackspaceOverKatakana", "ア\x7f", "83417f"},
    {"BackspaceOverFullWidth", "１\x7f", "82507f"},
    {"BackspaceOverHalfWidth", "ﾝ\x7f", "dd7f"},
    {"BackspaceOverALackingCharacter", "2é\x7f", "327f"},
    {"APartialSequenceAtTheEndIsHeld", "1\xe3\x82", "31"},
    {"APartialSequenceCutByBackspace",
     "\xe3\x82\x7f"
     "1",
     "7f31"},
    {"APartialSequenceCutByAnother",
     "\xe3\x82"
     "ア",
     "8341"},
    {"StrayContinuationBytes",
     "\x80\xbf"
     "1",
     "31"},
    {"OverlongAndSurrogate",
     "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80"
     "1",
     "31"},
    {"BadLeadBytes",
     "\xf5\x80\x80\x80\xff"
     "1",
     "31"},
};

class Utf8Typing : public ::testing::TestWithParam<Typed> {};

TEST_P(Utf8Typing, GivesTheMachineShiftJis)
{
    const Typed& t = GetParam();
    host::TypedText all("UTF-8");
    std::string out;
    all.feed(reinterpret_cast<const std::uint8_t*>(t.bytes.data()), t.bytes.size(), out);
    all.end();
    EXPECT_EQ(hex(out), t.machine);

    // Byte by byte, as a slow terminal or a network delivers them: the same.
    host::TypedText one("UTF-8");
    std::string slow;
    for (const char c : t.bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        one.feed(&b, 1, slow);
    }
    EXPECT_EQ(hex(slow), t.machine);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Typing, ::testing::ValuesIn(utf8_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TypedText, APartialSequenceAtTheEndOfInputIsDropped)
{
    host::TypedText t("UTF-8");
    std::string out;
    const std::uint8_t cut[] = {0xE3, 0x82};
    t.feed(cut, 2, out);
    EXPECT_EQ(t.waiting(), 2u);
    t.end();
    EXPECT_EQ(t.waiting(), 0u);
    const std::uint8_t rest[] = {0xA2, '1'}; // the rest of ア, after the end: no character
    t.feed(rest, 2, out);
    EXPECT_EQ(hex(out), "31");
}

TEST(TypedText, OtherCharacterSetsOfTheLocale)
{
    struct Case {
        const char* codeset;
        std::string bytes;
        std::string machine;
    };
    const Case cases[] = {
        {"EUC-JP",
         "\xa5\xa2\xa3\xb1"
         "5",
         "8341825035"},                          // ア１5
        {"EUC-JP", "\x8e\xdd", "dd"},            // half-width ﾝ
        {"EUC-JP", "\xa5", ""},                  // cut short: held
        {"SHIFT_JIS", "\x83\x41\xdd", "8341dd"}, // the machine's own: as it is
        {"ISO-8859-1",
         "\xe9"
         "1",
         "31"},                           // é: Shift-JIS lacks it
        {"ANSI_X3.4-1968", "ア", "8341"}, // the C locale: read as UTF-8
    };
    for (const Case& c : cases) {
        host::TypedText t(c.codeset);
        std::string out;
        t.feed(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), out);
        EXPECT_EQ(hex(out), c.machine) << c.codeset << " " << hex(c.bytes);
    }
}

TEST(TypedText, CharsetNames)
{
    EXPECT_EQ(host::charset_of("UTF-8"), host::Charset::utf8);
    EXPECT_EQ(host::charset_of("utf8"), host::Charset::utf8);
    EXPECT_EQ(host::charset_of("ANSI_X3.4-1968"), host::Charset::utf8);
    EXPECT_EQ(host::charset_of("SJIS"), host::Charset::sjis);
    EXPECT_EQ(host::charset_of("CP932"), host::Charset::sjis);
    EXPECT_EQ(host::charset_of("EUC-JP"), host::Charset::other);
}

} // namespace
