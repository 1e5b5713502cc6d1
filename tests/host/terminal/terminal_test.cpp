// Whole sessions on a pseudo-terminal: the pictures decoded back and compared with the
// snapshot, the symbols and the question's line, the text mirror, a terminal that does not
// answer, typed UTF-8, and the mirror's order, erasures and redraw after fg.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <glib.h>
#include <sixel.h>

#include "host/files/png.h"
#include "host/terminal/terminal_screen.h"
#include "tests/support/run.h"

namespace {

using namespace testing_support;

const std::string prompt = "枝の次数を入力せよ？（１５以下）";
const std::string question = "もう一度やりますか？(y-n)";

// Waits until the run's trace file holds `text` (written out at every wait).
bool wait_for_trace(const Child& c, const std::string& text)
{
    for (int i = 0; i < 2000; ++i) {
        if (read_file(c.dir + "/trace").find(text) != std::string::npos) {
            return true;
        }
        ::usleep(10000);
    }
    return false;
}

// An order-3 session on a terminal that answers `answer`: the order typed at the prompt, the
// picture of the question's wait, then "n".
Result order_three(const std::string& answer, std::vector<std::pair<std::string, std::string>> env)
{
    testing_support::Run run;
    run.env = std::move(env);
    run.snapshot = true;
    run.screen = true;
    run.answer = answer;
    Child c = start_program(run);
    EXPECT_TRUE(wait_for_output(c, prompt));
    type_keys(c, "3"); // each key shown as it is typed
    EXPECT_TRUE(wait_for_output(c, prompt + "3"));
    type_keys(c, "\r");
    EXPECT_TRUE(wait_for_trace(c, "beep"));
    type_keys(c, "n");
    return finish_program(c);
}

std::vector<std::uint8_t> snapshot_of(const Result& r)
{
    std::vector<std::uint8_t> rgb;
    int w = 0;
    int h = 0;
    EXPECT_TRUE(host::read_png(r.snapshot, rgb, w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    return rgb;
}

// Sixel gives colours in whole per cent: a level as libsixel writes it and reads it back.
int through_percent(int c)
{
    const int percent = (c * 100 + 127) / 255;
    return (percent * 255 + 50) / 100;
}

TEST(TerminalScreen, SixelPictureDecodesToTheSnapshot)
{
    const Result r = order_three("\033[?63;1;2;4;6;9;15;22c", {});
    ASSERT_EQ(r.status, 1);
    const std::size_t start = r.out.rfind("\033P");
    ASSERT_NE(start, std::string::npos) << "no sixel picture";
    const std::size_t end = r.out.find("\033\\", start);
    ASSERT_NE(end, std::string::npos);
    std::string sixel = r.out.substr(start, end + 2 - start);
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int w = 0;
    int h = 0;
    int colours = 0;
    ASSERT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(sixel.data()),
                               static_cast<int>(sixel.size()), &pixels, &w, &h, &palette, &colours,
                               nullptr),
              SIXEL_OK);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    const std::vector<std::uint8_t> expected = snapshot_of(r);
    long wrong = 0;
    for (int i = 0; i < w * h && static_cast<std::size_t>(i) * 3 < expected.size(); ++i) {
        const unsigned char* c = palette + pixels[i] * 3;
        for (int k = 0; k < 3; ++k) {
            wrong += c[k] != through_percent(expected[static_cast<std::size_t>(i) * 3 + k]);
        }
    }
    EXPECT_EQ(wrong, 0);
    std::free(pixels);
    std::free(palette);
    // Redrawn in place: each picture is drawn with the cursor saved before and put back after.
    EXPECT_NE(r.out.find("\0337\033P"), std::string::npos);
    EXPECT_EQ(r.out.find(question), std::string::npos); // the picture shows the question
}

TEST(TerminalScreen, KittyPictureDecodesToTheSnapshotExactly)
{
    const Result r = order_three("\033_Gi=9801;OK\033\\\033[?62;c", {});
    ASSERT_EQ(r.status, 1);
    const std::size_t start = r.out.rfind("\033_Ga=T,f=24,s=640,v=400,");
    ASSERT_NE(start, std::string::npos) << "no kitty picture";
    std::string data;
    for (std::size_t at = start;;) {
        const std::size_t semi = r.out.find(';', at);
        const std::size_t end = r.out.find("\033\\", at);
        ASSERT_NE(end, std::string::npos);
        data += r.out.substr(semi + 1, end - semi - 1);
        const bool last = r.out.substr(at, semi - at).find("m=0") != std::string::npos;
        at = end + 2;
        if (last) {
            break;
        }
        ASSERT_EQ(r.out.compare(at, 3, "\033_G"), 0);
    }
    gsize n = 0;
    guchar* rgb = g_base64_decode(data.c_str(), &n);
    const std::vector<std::uint8_t> expected = snapshot_of(r);
    EXPECT_EQ(std::vector<std::uint8_t>(rgb, rgb + n), expected);
    g_free(rgb);
}

TEST(TerminalScreen, SymbolsShowThePictureAndTheQuestionAsALine)
{
    const Result r = order_three("", {{"PC98_TERMINAL", "symbols"}});
    ASSERT_EQ(r.status, 1);
    // Braille (U+2800-U+28FF) or block elements (U+2580-U+259F).
    EXPECT_TRUE(r.out.find("\xe2\xa0") != std::string::npos ||
                r.out.find("\xe2\xa1") != std::string::npos ||
                r.out.find("\xe2\x96") != std::string::npos);
    EXPECT_NE(r.out.find(question), std::string::npos);
    EXPECT_NE(r.out.find(prompt + "3"), std::string::npos);
    EXPECT_EQ(r.out.find(host::terminal_queries), std::string::npos); // nothing to ask
}

std::string without(std::string s, const std::string& chars)
{
    std::string r;
    for (const char c : s) {
        if (chars.find(c) == std::string::npos) {
            r += c;
        }
    }
    return r;
}

// The pictures' encoders are a module of their own: a session showing pictures maps it, and a
// program without it shows the text alone, after one line naming the module.
TEST(TerminalScreen, TheEncodersAreAModuleAndWithoutItTheTextIsShown)
{
    const auto session = [](const std::string& binary, std::string& maps) {
        testing_support::Run run;
        run.env = {{"PC98_TERMINAL", "symbols"}};
        run.screen = true;
        run.binary = binary;
        Child c = start_program(run);
        EXPECT_TRUE(wait_for_output(c, prompt));
        maps = read_file("/proc/" + std::to_string(c.pid) + "/maps");
        type_keys(c, "1\r");
        EXPECT_TRUE(wait_for_trace(c, "beep"));
        type_keys(c, "n");
        return finish_program(c);
    };
    std::string maps;
    const Result with = session("", maps);
    EXPECT_EQ(with.status, 1);
    EXPECT_NE(maps.find("edamaru-terminal.so"), std::string::npos);
    EXPECT_NE(maps.find("libchafa"), std::string::npos);

    const std::string bin = temp_dir() + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    const std::string copy = bin + "/edamaru";
    ASSERT_EQ(std::system(("cp " + std::string(EDAMARU_BINARY) + " " + copy).c_str()), 0);
    const Result without = session(copy, maps);
    EXPECT_EQ(without.status, 1);
    EXPECT_EQ(maps.find("libchafa"), std::string::npos);
    // Standard error is the terminal too.
    EXPECT_NE(without.out.find("edamaru: no terminal pictures (no terminal picture module: " + bin +
                               "/../lib/edamaru/edamaru-terminal.so: cannot open shared "
                               "object file: No such file or directory); the text only\r\n"),
              std::string::npos)
        << without.out;
    EXPECT_NE(without.out.find(prompt + "1"), std::string::npos);
    EXPECT_NE(without.out.find(question), std::string::npos);
}

TEST(TerminalScreen, TextIsTheMirrorOfAPipe)
{
    const Result tty = order_three("\033[?63;4c", {{"PC98_TERMINAL", "text"}});
    const Result pipe = run_program({"3\nn", {}, false});
    EXPECT_EQ(tty.out.find('\033'), std::string::npos); // no query, no picture
    EXPECT_EQ(without(tty.out, "\r\a"), pipe.out);
    EXPECT_EQ(pipe.out, prompt + "3\n" + question + "\n");
    EXPECT_EQ(tty.out.find("\a\a\a"), (prompt + "3\r\n" + question + "\r\n").size());
}

TEST(TerminalScreen, ATerminalThatDoesNotAnswerGetsSymbolsAfterTheTimeout)
{
    testing_support::Run run;
    run.screen = true;
    const auto started = std::chrono::steady_clock::now();
    Child c = start_program(run);
    ASSERT_TRUE(wait_for_output(c, prompt));
    const auto waited = std::chrono::steady_clock::now() - started;
    type_keys(c, "3\r");
    ASSERT_TRUE(wait_for_trace(c, "beep"));
    type_keys(c, "n");
    const Result r = finish_program(c);
    EXPECT_EQ(r.out.rfind(host::terminal_queries, 0), 0u); // asked first, before anything
    EXPECT_NE(r.out.find(question), std::string::npos);    // the symbols' question line
    EXPECT_EQ(r.out.find("\033P"), std::string::npos);     // no sixel
    // Not stuck on the silent terminal: well within a few seconds, however loaded the host.
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(TerminalScreen, AnAnswerThatComesTooLateIsNoKeys)
{
    testing_support::Run run;
    run.screen = true;
    run.answer = "\033_Gi=9801;OK\033\\\033[6;16;8t\033[?63;4c";
    run.answer_delay_ms = 600; // well after the 200 ms the program waits
    Child c = start_program(run);
    ASSERT_TRUE(wait_for_output(c, prompt));
    ::usleep(900000); // the answer has come meanwhile, on the program's standard input
    type_keys(c, "3\r");
    ASSERT_TRUE(wait_for_trace(c, "gets "));
    ::kill(c.pid, SIGTERM);
    const Result r = finish_program(c);
    EXPECT_EQ(count_prefixed(r.trace, "gets 33"), 1);  // the reply alone
    EXPECT_EQ(r.out.find("\033P"), std::string::npos); // symbols, chosen at the time
}

TEST(TerminalScreen, KeysTypedWhileTheTerminalAnswersAreKept)
{
    testing_support::Run run;
    run.screen = true;
    run.answer = "\033[6;16;8t\033[?63;4c";
    run.answer_delay_ms = 100;
    Child c = start_program(run);
    ASSERT_TRUE(wait_for_output(c, "\033[c")); // asked: the keys come before the answer
    type_keys(c, "3\r");
    ASSERT_TRUE(wait_for_trace(c, "gets "));
    ::kill(c.pid, SIGTERM);
    const Result r = finish_program(c);
    EXPECT_EQ(count_prefixed(r.trace, "gets 33"), 1);
    EXPECT_NE(r.out.find("\033P"), std::string::npos); // the answer said sixel
}

struct Typing {
    const char* name;
    std::string keys; // typed in UTF-8, then Return
    std::string gets; // the reply as the trace shows it
};

// The row's name stands for it in test names and messages (not its bytes).
void PrintTo(const Typing& t, std::ostream* os)
{
    *os << t.name;
}

const Typing typing[] = {
    {"KatakanaAndFullWidthDigits", "ア１５", "gets 834182508254"},
    {"HalfWidthKatakana", "ﾝ1", "gets dd31"},
    {"ACharacterShiftJisLacksIsDropped", "1é5", "gets 3135"},
    {"BackspaceOverKatakana",
     "ア\x7f"
     "1",
     "gets 31"},
    {"BackspaceOverFullWidth",
     "１\x7f"
     "2",
     "gets 32"},
    {"BackspaceOverHalfWidth",
     "ﾝ\x7f"
     "3",
     "gets 33"},
    {"BackspaceAfterADroppedCharacter",
     "4é\x7f"
     "5",
     "gets 35"},
    {"APartialSequenceCutByBackspace",
     "\xe3\x82\x7f"
     "6",
     "gets 36"},
};

class TerminalTyping : public ::testing::TestWithParam<Typing> {};

TEST_P(TerminalTyping, ArrivesAsShiftJis)
{
    const Typing& t = GetParam();
    testing_support::Run run;
    run.terminal = true;
    run.env = {{"LC_ALL", "C.UTF-8"}};
    Child c = start_program(run);
    ASSERT_TRUE(wait_for_output(c, prompt));
    type_keys(c, t.keys + "\r");
    ASSERT_TRUE(wait_for_trace(c, "gets "));
    ::kill(c.pid, SIGTERM);
    const Result r = finish_program(c);
    EXPECT_EQ(r.status, 143);
    ASSERT_EQ(count_prefixed(r.trace, "gets "), 1);
    for (const std::string& line : r.trace) {
        if (line.rfind("gets ", 0) == 0) {
            EXPECT_EQ(line, t.gets);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalTyping, ::testing::ValuesIn(typing),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalTyping, HalfWidthNAtTheQuestionIsAYes)
{
    testing_support::Run run;
    run.terminal = true;
    run.env = {{"LC_ALL", "C.UTF-8"}};
    Child c = start_program(run);
    ASSERT_TRUE(wait_for_output(c, prompt));
    type_keys(c, "1\r");
    ASSERT_TRUE(wait_for_trace(c, "beep"));
    type_keys(c, "ﾝ");
    ASSERT_TRUE(wait_for_trace(c, "getch 221"));
    ::kill(c.pid, SIGTERM);
    const Result r = finish_program(c);
    EXPECT_EQ(count_prefixed(r.trace, "clrscr"), 2); // asked again
}

TEST(TerminalMirror, ErasesOneColumnForACodeWithoutUnicode)
{
    const Result r = run_program({"\xef\xbc\b"
                                  "1\nn",
                                  {},
                                  false});
    EXPECT_EQ(r.out, prompt +
                         "\xef\xbf\xbd\b \b"
                         "1\n" +
                         question + "\n");
}

TEST(TerminalMirror, IsWrittenOutBeforeALineOnStandardError)
{
    testing_support::Run run{"12", {}, false};
    run.err_to_out = true;
    const Result r = run_program(run);
    EXPECT_EQ(r.out, prompt + "12\nedamaru: end of input\n");
}

// In the text mirror the line is written again; with a picture the area starts anew below.
class AfterFg : public ::testing::TestWithParam<const char*> {};

TEST_P(AfterFg, TheReplySoFarIsShownAgain)
{
    testing_support::Run run;
    run.screen = true;
    run.env = {{"PC98_TERMINAL", GetParam()}, {"PS1", "$ "}};
    run.command = {"bash", "--norc", "--noprofile", "-i"};
    Child c = start_program(run);
    ASSERT_TRUE(wait_for_output(c, "$ "));
    type_keys(c, std::string(EDAMARU_BINARY) + "\r");
    ASSERT_TRUE(wait_for_output(c, prompt));
    type_keys(c, "1");
    ASSERT_TRUE(wait_for_output(c, prompt + "1"));
    type_keys(c, "\x1a"); // Ctrl-Z
    ASSERT_TRUE(wait_for_output(c, "Stopped"));
    type_keys(c, "fg\r");
    for (int i = 0; i < 500; ++i) {
        const std::string out = read_file(c.dir + "/out");
        const std::size_t stopped = out.find("Stopped");
        if (out.find(prompt + "1", stopped) != std::string::npos) {
            break;
        }
        ::usleep(10000);
    }
    type_keys(c, "2\r");
    ASSERT_TRUE(wait_for_trace(c, "beep"));
    type_keys(c, "n");
    ASSERT_TRUE(wait_for_trace(c, "exit 1"));
    type_keys(c, "exit\r");
    const Result r = finish_program(c);
    EXPECT_EQ(count_prefixed(r.trace, "gets 3132"), 1);
    const std::size_t stopped = r.out.find("Stopped");
    ASSERT_NE(stopped, std::string::npos);
    EXPECT_NE(r.out.find(prompt + "12", stopped), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Modes, AfterFg, ::testing::Values("text", "symbols"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
