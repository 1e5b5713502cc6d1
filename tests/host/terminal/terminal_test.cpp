// Whole sessions on a pseudo-terminal: the pictures decoded back and compared with the
// snapshot, the symbols and the question's line, the text mirror, a terminal that does not
// answer, typed UTF-8, and the mirror's order, erasures and redraw after fg.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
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
#include "tests/support/picture.h"
#include "tests/support/run.h"

namespace {

using namespace testing_support;

const std::string prompt = "枝の次数を入力せよ？（１５以下）";
const std::string question = "もう一度やりますか？(y-n)";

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

// The value of key `key` in a kitty command's keys, or -1.
long kitty_key(const std::string& keys, const std::string& key)
{
    const std::size_t at = ("," + keys).find("," + key + "=");
    return at == std::string::npos ? -1 : std::stol(keys.substr(at + key.size() + 1));
}

// The 640 x 400 RGB picture a kitty terminal shows after `out`: each picture's PNG (base64 in
// chunks) decoded, a whole one (a=T) taking the place of the last, an edit (a=f) laid over
// it at its x and y.
std::vector<std::uint8_t> kitty_screen(const std::string& out)
{
    std::vector<std::uint8_t> screen(640 * 400 * 3);
    std::string keys;
    std::string data;
    for (std::size_t at = out.find("\033_G"); at != std::string::npos;
         at = out.find("\033_G", at + 1)) {
        const std::size_t semi = out.find(';', at);
        const std::size_t end = out.find("\033\\", at);
        if (semi == std::string::npos || end == std::string::npos || semi > end) {
            break;
        }
        const std::string k = out.substr(at + 3, semi - at - 3);
        if (k.find("a=") != std::string::npos) {
            keys = k;
            data.clear();
        }
        data += out.substr(semi + 1, end - semi - 1);
        if (k.find("m=0") == std::string::npos || keys.find("f=100") == std::string::npos) {
            continue;
        }
        gsize n = 0;
        guchar* png = g_base64_decode(data.c_str(), &n);
        const std::string path = temp_dir() + "/kitty.png";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(png, 1, n, f);
        std::fclose(f);
        g_free(png);
        std::vector<std::uint8_t> rgb;
        int w = 0;
        int h = 0;
        EXPECT_TRUE(host::read_png(path, rgb, w, h));
        const long x = std::max(0L, kitty_key(keys, "x"));
        const long y = std::max(0L, kitty_key(keys, "y"));
        for (int row = 0; row < h && y + row < 400; ++row) {
            std::copy_n(rgb.begin() + static_cast<long>(row) * w * 3,
                        std::min<long>(w, 640 - x) * 3, screen.begin() + ((y + row) * 640 + x) * 3);
        }
    }
    return screen;
}

// Sixel gives colours in whole per cent: a level as libsixel writes it and reads it back.
int through_percent(int c)
{
    const int percent = (c * 100 + 127) / 255;
    return (percent * 255 + 50) / 100;
}

// The sixel picture that starts at `start` in `out`, decoded: its size and its RGB pixels.
std::vector<std::uint8_t> decode_sixel(const std::string& out, std::size_t start, int& w, int& h)
{
    std::vector<std::uint8_t> rgb;
    const std::size_t end = out.find("\033\\", start);
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no sixel picture";
        return rgb;
    }
    std::string sixel = out.substr(start, end + 2 - start);
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int colours = 0;
    EXPECT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(sixel.data()),
                               static_cast<int>(sixel.size()), &pixels, &w, &h, &palette, &colours,
                               nullptr),
              SIXEL_OK);
    for (int i = 0; i < w * h; ++i) {
        rgb.insert(rgb.end(), palette + pixels[i] * 3, palette + pixels[i] * 3 + 3);
    }
    std::free(pixels);
    std::free(palette);
    return rgb;
}

// The PNG of the iTerm2 inline image that starts at `start` in `out`, decoded.
std::vector<std::uint8_t> decode_iterm(const std::string& out, std::size_t start, int& w, int& h)
{
    std::vector<std::uint8_t> rgb;
    const std::size_t colon = out.find(':', start);
    const std::size_t end = out.find('\a', start);
    if (start == std::string::npos || colon == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no inline image";
        return rgb;
    }
    const std::string data = out.substr(colon + 1, end - colon - 1);
    gsize n = 0;
    guchar* png = g_base64_decode(data.c_str(), &n);
    const std::string path = temp_dir() + "/iterm.png";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(png, 1, n, f);
    std::fclose(f);
    g_free(png);
    EXPECT_TRUE(host::read_png(path, rgb, w, h));
    return rgb;
}

TEST(TerminalScreen, SixelPictureDecodesToTheSnapshot)
{
    const Result r = order_three("\033[?63;1;2;4;6;9;15;22c", {});
    ASSERT_EQ(r.status, 1);
    // The question's picture: the last before its bells.
    const std::size_t start = r.out.rfind("\033P", r.out.find("\a\a\a"));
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
    // The pictures up to the question's bells, each a PNG, the first whole, then edits.
    const std::vector<std::uint8_t> shown = kitty_screen(r.out.substr(0, r.out.find("\a\a\a")));
    EXPECT_EQ(shown, snapshot_of(r));
    EXPECT_NE(r.out.find("\033_Ga=T,f=100,i=9801,p=1,q=2,C=1,m="), std::string::npos);
}

// The picture for the room there is, decoded at each size and compared with the snapshot
// reduced (or enlarged) as the terminal's picture is.
struct Fit {
    const char* name;
    const char* answer; // the terminal's answers: they choose the mode
    int cols, rows, cell_width, cell_height;
    int width, height; // the picture's pixels
};

const Fit fits[] = {
    {"SixelXtermDefault80x24", "\033[?63;1;2;4;6;9;15;22c", 80, 24, 6, 13, 436, 273},
    {"SixelWholeAt110x36", "\033[?63;1;2;4;6;9;15;22c", 110, 36, 6, 13, 640, 400},
    {"SixelTwiceAt200x60", "\033[?63;4c", 200, 60, 8, 16, 1280, 800},
    {"SixelNarrow", "\033[?63;4c", 60, 40, 8, 16, 480, 300},
    {"ITerm2At80x24", "\033P>|iTerm2 3.5.0\033\\\033[?62;4c", 80, 24, 7, 16, 537, 336},
    {"ITerm2Whole", "\033P>|iTerm2 3.5.0\033\\\033[?62;4c", 100, 40, 8, 16, 640, 400},
};

void PrintTo(const Fit& f, std::ostream* os)
{
    *os << f.name;
}

// A terminal of `cols` x `rows` cells of `cell_width` x `cell_height` pixels that answers
// `answer`; the snapshot asked for.
testing_support::Run on_terminal(const std::string& answer, int cols, int rows, int cell_width,
                                 int cell_height)
{
    testing_support::Run run;
    run.snapshot = true;
    run.screen = true;
    run.answer = answer;
    run.cols = cols;
    run.rows = rows;
    run.cell_width = cell_width;
    run.cell_height = cell_height;
    return run;
}

// An order-5 session of `run` into `r`: the order typed at the prompt, "n" at the question's
// wait, and the program ended with status 1.
void order_five(const testing_support::Run& run, Result& r)
{
    Child c = start_program(run);
    ASSERT_TRUE(wait_for_output(c, prompt));
    type_keys(c, "5\r");
    ASSERT_TRUE(wait_for_trace(c, "beep"));
    type_keys(c, "n");
    r = finish_program(c);
    ASSERT_EQ(r.status, 1);
}

class TerminalFit : public ::testing::TestWithParam<Fit> {};

TEST_P(TerminalFit, ThePictureIsTheSnapshotReducedKeepingEveryLine)
{
    const Fit& f = GetParam();
    Result r;
    ASSERT_NO_FATAL_FAILURE(
        order_five(on_terminal(f.answer, f.cols, f.rows, f.cell_width, f.cell_height), r));
    const std::size_t bells = r.out.find("\a\a\a");
    const bool iterm = std::string(f.name).rfind("ITerm2", 0) == 0;
    int w = 0;
    int h = 0;
    const std::vector<std::uint8_t> got =
        iterm ? decode_iterm(r.out, r.out.rfind("\033]1337;File=", bells), w, h)
              : decode_sixel(r.out, r.out.rfind("\033P", bells), w, h);
    ASSERT_EQ(w, f.width);
    ASSERT_EQ(h, f.height);
    std::vector<std::uint8_t> expected = reduced(snapshot_of(r), w, h);
    if (!iterm) {
        for (std::uint8_t& v : expected) {
            v = static_cast<std::uint8_t>(through_percent(v));
        }
    }
    EXPECT_TRUE(got == expected);
    if (iterm) {
        EXPECT_NE(
            r.out.find(";width=" + std::to_string(w) + "px;height=" + std::to_string(h) + "px;"),
            std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalFit, ::testing::ValuesIn(fits),
                         [](const auto& info) { return std::string(info.param.name); });

// Kitty's data stays the screen's own pixels; the terminal scales it to the cells given.
TEST(TerminalFit, KittyIsScaledByTheTerminalItsDataExact)
{
    Result r;
    ASSERT_NO_FATAL_FAILURE(
        order_five(on_terminal("\033_Gi=9801;OK\033\\\033[?62;c", 80, 24, 6, 13), r));
    const std::string before = r.out.substr(0, r.out.find("\a\a\a"));
    EXPECT_EQ(kitty_screen(before), snapshot_of(r));
    EXPECT_NE(before.find("\033_Ga=T,f=100,i=9801,p=1,q=2,C=1,c=73,r=21,"), std::string::npos);
}

// A resize between two waits: the picture at the next wait is laid out for the new size, and
// the old area is erased first (from its top down).
TEST(TerminalScreen, AResizeBetweenTwoWaitsLaysTheNextPictureOutAnew)
{
    Child c = start_program(on_terminal("\033[?63;4c", 110, 36, 6, 13));
    ASSERT_TRUE(wait_for_output(c, "\033P")); // the prompt's picture, 640 x 400
    ASSERT_TRUE(wait_for_output(c, prompt));
    const std::size_t before = read_file(c.dir + "/out").size();
    struct winsize small = {24, 80, 480, 312};
    ASSERT_EQ(::ioctl(c.terminal, TIOCSWINSZ, &small), 0); // the program gets SIGWINCH
    for (int i = 0;
         i < 2000 && read_file(c.dir + "/out").find("\033P", before) == std::string::npos; ++i) {
        ::usleep(10000);
    }
    type_keys(c, "5\r");
    EXPECT_TRUE(wait_for_trace(c, "beep"));
    type_keys(c, "n");
    const Result r = finish_program(c);
    ASSERT_EQ(r.status, 1);
    int w = 0;
    int h = 0;
    decode_sixel(r.out, r.out.find("\033P"), w, h);
    EXPECT_EQ(w, 640);
    const std::size_t resized = r.out.find("\033P", before);
    ASSERT_NE(resized, std::string::npos) << "no picture after the resize";
    decode_sixel(r.out, resized, w, h);
    EXPECT_EQ(w, 436);
    EXPECT_EQ(h, 273);
    // The old area erased before the new picture.
    const std::string between = r.out.substr(before, resized - before);
    EXPECT_NE(between.find("\033[J"), std::string::npos);
    const std::vector<std::uint8_t> question =
        decode_sixel(r.out, r.out.rfind("\033P", r.out.find("\a\a\a")), w, h);
    ASSERT_EQ(w, 436);
    std::vector<std::uint8_t> expected = reduced(snapshot_of(r), 436, 273);
    for (std::uint8_t& v : expected) {
        v = static_cast<std::uint8_t>(through_percent(v));
    }
    EXPECT_TRUE(question == expected);
}

// After the last answer the machine shows its last screen (graphics off: the text screen with
// the prompt and the reply, as the window shows it), and so does the terminal's last picture.
TEST(TerminalScreen, TheLastPictureIsTheScreenAfterTheQuestion)
{
    const Result r = order_three("\033[?63;4c", {});
    ASSERT_EQ(r.status, 1);
    const std::size_t bells = r.out.find("\a\a\a");
    ASSERT_NE(r.out.find("\033P", bells), std::string::npos) << "no picture after the question";
    int w = 0;
    int h = 0;
    const std::vector<std::uint8_t> last = decode_sixel(r.out, r.out.rfind("\033P"), w, h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 400);
    // The question's screen with the graphics gone: the text alone (white) on black, and the
    // text cursor shown again on the line after the reply (the two bottom rows of its cell).
    std::vector<std::uint8_t> expected = snapshot_of(r);
    for (std::size_t i = 0; i < expected.size(); i += 3) {
        const std::size_t x = i / 3 % 640;
        const std::size_t y = i / 3 / 640;
        const bool cursor = x < 8 && y >= 30 && y < 32;
        const bool text = expected[i] == 255 && expected[i + 1] == 255 && expected[i + 2] == 255;
        for (int k = 0; k < 3; ++k) {
            expected[i + k] = text || cursor ? through_percent(255) : 0;
        }
    }
    long wrong = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < expected.size() && i < last.size(); ++i) {
        if (last[i] != expected[i] && wrong++ == 0) {
            first = i;
        }
    }
    EXPECT_EQ(wrong, 0) << "first at x " << first / 3 % 640 << " y " << first / 3 / 640;
}

// With room for the text screen, a cell is a text cell: the prompt, the reply and the
// question are characters in the picture's rows.
TEST(TerminalScreen, SymbolsTextRowsAreThePromptsCharacters)
{
    const Result r = order_three("", {{"PC98_TERMINAL", "symbols"}});
    ASSERT_EQ(r.status, 1);
    const std::size_t bells = r.out.find("\a\a\a");
    const std::size_t start = r.out.rfind("\0337", bells);
    ASSERT_NE(start, std::string::npos);
    std::string picture = r.out.substr(start + 2, r.out.find("\0338", start) - start - 2);
    std::string text;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] == '\033') {
            i = picture.find('m', i); // the colours
            continue;
        }
        if (picture[i] != '\r') {
            text += picture[i];
        }
    }
    const std::string row0 = text.substr(0, text.find('\n'));
    EXPECT_EQ(row0, prompt + "3" + std::string(10, ' ') + question + std::string(12, ' '));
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
    std::string keys;        // typed in UTF-8, then Return
    std::string gets;        // the reply as the trace shows it
    std::string answer = {}; // the terminal's answer to the start-up queries ("": none asked)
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
    // Answers that never end, or come twice, or after the last one: the keys come as typed.
    {"AfterUnfinishedAttributes", "12", "gets 3132", "\033[?62;4"},
    {"AfterAnUnfinishedKittyAnswer", "12", "gets 3132", "\033_Gi=9801;OK"},
    {"AfterAttributesTwice", "12", "gets 3132", "\033[?62;4c\033[?62;4c"},
    {"AfterACellSizeBehindTheAttributes", "12", "gets 3132", "\033[?62;4c\033[6;16;8t"},
};

class TerminalTyping : public ::testing::TestWithParam<Typing> {};

TEST_P(TerminalTyping, ArrivesAsShiftJis)
{
    const Typing& t = GetParam();
    testing_support::Run run;
    run.terminal = t.answer.empty();
    run.screen = !t.answer.empty(); // a terminal that answers as given
    run.answer = t.answer;
    run.env = {{"LC_ALL", "C.UTF-8"}};
    Child c = start_program(run);
    ASSERT_TRUE(wait_for_output(c, prompt));
    if (!t.answer.empty()) {
        ::usleep(300000); // the keys a while after the answer, as a person types them
    }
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
