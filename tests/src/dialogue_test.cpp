// The order prompt and the replay question, through real headless sessions with scripted keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/run.h"

namespace {

using testing_support::hex;
using testing_support::prompt_call;
using testing_support::Result;
using testing_support::run_program;

// Index of the first trace line equal to `line` at or after `from`; -1 when there is none.
long find_line(const Result& r, const std::string& line, std::size_t from = 0)
{
    const auto it = std::find(r.trace.begin() + static_cast<long>(from), r.trace.end(), line);
    return it == r.trace.end() ? -1 : it - r.trace.begin();
}

// The trace up to its `exit` line; after it come exit processing's vector restorations.
std::vector<std::string> until_exit(const Result& r)
{
    const auto it = std::find_if(r.trace.rbegin(), r.trace.rend(),
                                 [](const std::string& l) { return l.rfind("exit ", 0) == 0; });
    return {r.trace.begin(), it.base()};
}

// The drawing colour that the first tree of a session starts with; 0 when none was drawn.
int first_order(const Result& r)
{
    for (const std::string& t : r.trace) {
        if (t.rfind("setcolor ", 0) == 0) {
            return std::stoi(t.substr(9));
        }
    }
    return 0;
}

TEST(Dialogue, RejectedRepliesPromptAgainOnClearedScreens)
{
    const std::vector<std::string> rejected = {
        "0",
        "16",
        "-3",
        "32768",
        "65537",
        "abc",
        "",
        "2147483648",
        "\x82\x56",     // a full-width 7
        "\x81\x40\x37", // a full-width space before a 7
    };
    for (const std::string& reply : rejected) {
        const Result r = run_program({reply + "\n", {}, false});
        const long got = find_line(r, reply.empty() ? "gets" : "gets " + hex(reply));
        ASSERT_GE(got, 0) << "reply '" << reply << "'";
        const std::size_t g = static_cast<std::size_t>(got);
        ASSERT_GE(r.trace.size(), g + 5);
        EXPECT_EQ(r.trace[g + 1], "clrscr") << reply;
        EXPECT_EQ(r.trace[g + 2], "clearviewport") << reply;
        EXPECT_EQ(r.trace[g + 3], prompt_call) << reply;
        EXPECT_EQ(r.trace[g + 4], "gets eof") << reply;
        EXPECT_EQ(first_order(r), 0) << reply;
    }
}

TEST(Dialogue, AcceptedRepliesDrawTheirOrder)
{
    const std::vector<std::pair<std::string, int>> accepted = {
        {" 7", 7},
        {"\t 7", 7},
        {"+7", 7},
        {"7abc", 7},
        {"07", 7},
        {"15", 15},
        {"1", 1},
        // 2^32 + 1 wraps to 1, as the machine's 32-bit conversion does
        {"4294967297", 1},
    };
    for (const auto& [reply, order] : accepted) {
        const Result r = run_program({reply + "\nn", {}, false});
        EXPECT_EQ(first_order(r), order) << "reply '" << reply << "'";
        EXPECT_EQ(r.status, 1) << reply;
    }
}

TEST(Dialogue, TheReplyLineKeepsItsBoundAndEditsWholeCharacters)
{
    // 60 digits: 49 are kept, the 11 others are refused with a beep each.
    const Result r = run_program({std::string(60, '1') + "\n", {}, false});
    const long got = find_line(r, "gets " + hex(std::string(49, '1')));
    ASSERT_GE(got, 0);
    EXPECT_EQ(std::count(r.trace.begin(), r.trace.begin() + got, "beep"), 11);

    // Backspace takes a full-width character away whole, and does nothing on an empty line.
    const Result bs = run_program({"\b\x82\x50\b"
                                   "7\r\nn",
                                   {},
                                   false});
    EXPECT_GE(find_line(bs, "gets 37"), 0);
    EXPECT_EQ(first_order(bs), 7);
    // The LF of CR LF was the same line end: 'n' answered the question.
    EXPECT_GE(find_line(bs, "getch 110"), 0);

    // A full-width character that no longer fits is refused whole.
    const Result full = run_program({std::string(48, ' ') + "\x82\x56"
                                                            "\n",
                                     {},
                                     false});
    EXPECT_GE(find_line(full, "gets " + hex(std::string(48, ' '))), 0);
}

TEST(Dialogue, YesKeysStartTheNextCycleOtherKeysEndWithStatusOne)
{
    for (const std::string yes : {"y", "Y", "\xdd"}) {
        const Result r = run_program({"2\n" + yes, {}, false});
        const long got =
            find_line(r, "getch " + std::to_string(static_cast<unsigned char>(yes[0])));
        ASSERT_GE(got, 0) << hex(yes);
        EXPECT_EQ(r.trace[static_cast<std::size_t>(got) + 1], "clrscr");
        EXPECT_EQ(r.trace[static_cast<std::size_t>(got) + 2], "clearviewport");
        EXPECT_EQ(until_exit(r).back(), "exit 1"); // end of input at the second prompt
    }
    for (const std::string no : {"n", "N", "\r", "\x1b", "\x03", " "}) {
        const Result r = run_program({"2\n" + no, {}, false});
        const std::vector<std::string> t = until_exit(r);
        const std::vector<std::string> tail(t.end() - 3, t.end());
        const std::vector<std::string> expected = {
            "getch " + std::to_string(static_cast<unsigned char>(no[0])), "closegraph", "exit 1"};
        EXPECT_EQ(tail, expected) << hex(no);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Dialogue, TheQuestionIsYellowWithThreeBells)
{
    const Result r = run_program({"1\nn", {}, false});
    const long q = find_line(r, "setcolor 14");
    ASSERT_GE(q, 0);
    const std::size_t i = static_cast<std::size_t>(q);
    EXPECT_EQ(r.trace[i + 1], "outtextxy 340 0 82e082a488ea937882e282e882dc82b782a9814828792d6e29");
    EXPECT_EQ(r.trace[i + 2], "beep");
    EXPECT_EQ(r.trace[i + 3], "beep");
    EXPECT_EQ(r.trace[i + 4], "beep");
    EXPECT_EQ(r.trace[i + 5], "getch 110");
}

TEST(Dialogue, EndOfInputEndsTheProgramAtEitherWait)
{
    const Result at_prompt = run_program({"", {}, false});
    EXPECT_EQ(at_prompt.status, 1);
    EXPECT_EQ(at_prompt.err, "edamaru: end of input\n");
    const std::vector<std::string> start = {"getvect 6",
                                            "setvect 6 program",
                                            "registerfarbgidriver",
                                            "initgraph",
                                            "clrscr",
                                            "clearviewport",
                                            prompt_call,
                                            "gets eof",
                                            "exit 1"};
    EXPECT_EQ(until_exit(at_prompt), start);

    // A reply typed without its line end is no reply.
    const Result unfinished = run_program({"7", {}, false});
    EXPECT_EQ(until_exit(unfinished).back(), "exit 1");
    EXPECT_EQ(first_order(unfinished), 0);

    const Result at_question = run_program({"1\n", {}, false});
    EXPECT_EQ(at_question.status, 1);
    EXPECT_EQ(at_question.err, "edamaru: end of input\n");
    const std::vector<std::string> q = until_exit(at_question);
    EXPECT_EQ(q[q.size() - 2], "beep");
    EXPECT_EQ(q.back(), "exit 1");
}

TEST(Dialogue, TheTextScreenIsMirroredAsUtf8)
{
    // The full-width "１" is erased by its two columns; the question, drawn on the graphics
    // screen, follows as a line of its own.
    const Result r = run_program({"\x82\x50\b"
                                  "12\nn",
                                  {},
                                  false});
    EXPECT_EQ(r.out, "枝の次数を入力せよ？（１５以下）１\b\b  \b\b12\n"
                     "もう一度やりますか？(y-n)\n");
}

TEST(Settings, ABadValueEndsWithStatusTwoBeforeAnythingIsShown)
{
    // The name, the value, and the value as the one line of the message shows it.
    const std::vector<std::vector<std::string>> bad = {
        {"PC98_DISPLAY", "tv", "tv"},
        {"PC98_COLORS", "256", "256"},
        {"PC98_MUTE", "2", "2"},
        {"PC98_LINE_RATE", "-1", "-1"},
        {"PC98_DISPLAY", "tv\nwindow", "tv\\nwindow"},
        {"PC98_COLORS", "\x1b[2J\xff", "\\x1b[2J\\xff"}};
    for (const auto& b : bad) {
        const std::string& name = b[0];
        const Result r = run_program({"1\nn", {{name, b[1]}}, false});
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err.rfind("edamaru: " + name + ": bad value '" + b[2] + "' (expected ", 0), 0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.trace.empty()) << name;
    }
}

} // namespace
