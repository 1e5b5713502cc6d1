// The terminal's pictures in real terminals: xterm (a VT340 with sixel graphics) in an X server
// (Xvfb) at its default 80 x 24 and at 110 x 36, and tmux inside it with and without its
// passthrough; the window captured (xwd) and compared with the snapshot reduced as the
// picture is.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/files/png.h"
#include "tests/support/picture.h"
#include "tests/support/run.h"

namespace {

using namespace testing_support;

const std::string prompt = "枝の次数を入力せよ？（１５以下）";

bool eventually(const std::function<bool()>& f)
{
    for (int i = 0; i < 1000; ++i) {
        if (f()) {
            return true;
        }
        ::usleep(20000);
    }
    return false;
}

std::string output_of(const std::string& command)
{
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p) != nullptr) {
            out += buf;
        }
        ::pclose(p);
    }
    return out;
}

struct InXterm {
    const char* name;
    const char* geometry;
    int tmux;          // 0: none; 1: with its passthrough on; 2: off
    int width, height; // the picture's pixels (6 x 13 cells); 0: symbols
};

const InXterm cases[] = {
    {"Xterm80x24", "80x24", 0, 436, 273},
    {"Xterm110x36", "110x36", 0, 640, 400},
    {"TmuxWithPassthrough", "80x24", 1, 416, 260},
    {"TmuxWithoutPassthrough", "80x24", 2, 0, 0},
};

void PrintTo(const InXterm& t, std::ostream* os)
{
    *os << t.name;
}

class TerminalInXterm : public ::testing::TestWithParam<InXterm> {};

TEST_P(TerminalInXterm, ThePictureOnTheScreenIsTheSnapshotReduced)
{
    const InXterm& t = GetParam();
    if (std::system("command -v xterm >/dev/null && command -v Xvfb >/dev/null") != 0) {
        GTEST_SKIP() << "no xterm or Xvfb here";
    }
    testing_support::Run run;
    run.snapshot = true;
    std::string title = "edamaru-";
    title += t.name;
    const std::string socket = "edamaru-test-" + std::to_string(::getpid());
    const std::string dir = temp_dir();
    const std::string program = std::string(EDAMARU_BINARY) + " 2>" + dir + "/err";
    std::vector<std::string> inner = {"sh", "-c", program + "; sleep 60"};
    if (t.tmux != 0) {
        std::string session = t.tmux == 1 ? "tmux set -g allow-passthrough on; " : "";
        session += program;
        session += "; sleep 60";
        inner = {"tmux", "-L", socket, "-f", "/dev/null", "new-session", session};
    }
    run.command = {"xterm",    "-ti",    "vt340", "-xrm",   "XTerm*numColorRegisters: 256",
                   "-bg",      "black",  "-fg",   "gray90", "-geometry",
                   t.geometry, "-title", title,   "-e"};
    run.command.insert(run.command.end(), inner.begin(), inner.end());

    // The X server on a display number it picks itself, then xterm on it. Where X servers of
    // other tests start and end at the same moment, the number picked can be one whose socket
    // another server still holds (Xvfb says "server already running") and xterm cannot open
    // it: then both are started again, three times at most.
    Child xvfb;
    Child c;
    std::string display;
    std::string window;
    std::string why;
    for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
        if (attempt > 0) {
            if (c.pid > 0) {
                ::kill(c.pid, SIGTERM);
                finish_program(c);
            }
            if (t.tmux != 0) {
                std::system(("tmux -L " + socket + " kill-server 2>/dev/null").c_str());
            }
            if (xvfb.pid > 0) {
                ::kill(xvfb.pid, SIGTERM);
                finish_program(xvfb);
            }
        }
        testing_support::Run x;
        x.command = {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
        xvfb = start_program(x);
        ASSERT_TRUE(eventually(
            [&] { return read_file(xvfb.dir + "/out").find('\n') != std::string::npos; }));
        std::string number = read_file(xvfb.dir + "/out");
        number.resize(number.find('\n'));
        display = ":" + number;
        ::setenv("DISPLAY", display.c_str(), 1);
        run.env = {{"DISPLAY", display}};
        c = start_program(run);
        for (int i = 0; i < 300 && window.empty(); ++i) {
            window = output_of("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
            if (window.empty()) {
                ::usleep(50000);
            }
        }
        why = "no xterm window on " + display + "; xterm said: " + read_file(c.dir + "/err") +
              read_file(c.dir + "/out") + "; Xvfb said: " + read_file(xvfb.dir + "/err");
    }
    ASSERT_FALSE(window.empty()) << why;
    window.resize(window.find('\n'));
    ASSERT_TRUE(eventually([&] {
        return read_file(c.dir + "/trace").find("gets") == std::string::npos &&
               read_file(c.dir + "/trace").find("cprintf") != std::string::npos;
    }));
    ::usleep(500000);
    // The focus, asked for again where a loaded X server has not given it in ten seconds
    // (xdotool's --sync would wait for ever), then the keys.
    bool focused = false;
    for (int i = 0; i < 3 && !focused; ++i) {
        focused = std::system(("timeout 10 xdotool windowfocus --sync " + window).c_str()) == 0;
    }
    ASSERT_TRUE(focused) << "xterm's window never took the focus";
    std::system("xdotool type --delay 80 5 && xdotool key Return");
    ASSERT_TRUE(wait_for_trace(c, "beep"));
    // The picture where the pane starts (within xterm's border of a few pixels), its colours
    // as the terminal's registers hold them (whole per cent: within 2 of each level). The
    // window is looked at again until it shows it, or for ten seconds: a loaded machine's
    // terminal takes its time to draw what it was sent.
    const std::string shot = dir + "/screen.png";
    long wrong = -1;
    int at_x = 0;
    int at_y = 0;
    const auto look = [&] {
        wrong = -1;
        // The machine's screen at the question (written at its wait, which may be a moment
        // after the bells), reduced as the picture is.
        std::vector<std::uint8_t> snapshot;
        int w = 0;
        int h = 0;
        if (!host::read_png(c.snapshot, snapshot, w, h)) {
            return false;
        }
        const std::vector<std::uint8_t> expected = reduced(snapshot, t.width, t.height);
        if (std::system(
                ("xwd -id " + window + " -silent | xwdtopnm 2>/dev/null | pnmtopng >" + shot)
                    .c_str()) != 0) {
            return false;
        }
        std::vector<std::uint8_t> screen;
        int sw = 0;
        int sh = 0;
        if (!host::read_png(shot, screen, sw, sh)) {
            return false;
        }
        for (int oy = 0; oy <= 4; ++oy) {
            for (int ox = 0; ox <= 4; ++ox) {
                long n = 0;
                for (int y = 0; y < t.height && y + oy < sh; ++y) {
                    for (int x = 0; x < t.width && x + ox < sw; ++x) {
                        const std::size_t a = (static_cast<std::size_t>(y + oy) * sw + x + ox) * 3;
                        const std::size_t b = (static_cast<std::size_t>(y) * t.width + x) * 3;
                        for (int k = 0; k < 3; ++k) {
                            n += std::abs(screen[a + k] - expected[b + k]) > 2;
                        }
                    }
                }
                if (wrong < 0 || n < wrong) {
                    wrong = n;
                    at_x = ox;
                    at_y = oy;
                }
            }
        }
        return wrong == 0;
    };
    if (t.width == 0) {
        ::usleep(700000); // the symbols drawn by the terminal
    } else {
        for (int i = 0; i < 50 && !look(); ++i) {
            ::usleep(200000);
        }
    }
    const std::string err = read_file(dir + "/err");

    ::kill(c.pid, SIGTERM);
    finish_program(c);
    if (t.tmux != 0) {
        std::system(("tmux -L " + socket + " kill-server 2>/dev/null").c_str());
    }
    ::kill(xvfb.pid, SIGTERM);
    finish_program(xvfb);

    if (t.width == 0) {
        // Symbols: no picture's pixels, and the line that says how to have them.
        EXPECT_NE(err.find("set -g allow-passthrough on"), std::string::npos) << err;
        return;
    }
    EXPECT_EQ(wrong, 0) << "best at " << at_x << ", " << at_y;
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalInXterm, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
