// The window backend end to end: the real program in a real X server (Xvfb), real key events
// from xdotool, the window captured with xwd and compared with the headless snapshots.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <ostream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/controls/overlay.h"
#include "host/files/png.h"
#include "tests/support/expected.h"
#include "tests/support/gif.h"
#include "tests/support/run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Image {
    std::vector<std::uint8_t> rgb;
    int w = 0;
    int h = 0;
};

Image load(const fs::path& p)
{
    Image i;
    if (!host::read_png(p.string(), i.rgb, i.w, i.h)) {
        i.w = i.h = 0;
    }
    return i;
}

// Pixels of `big` that differ from `small` drawn at factor `f` with its top-left at (x0, y0),
// black everywhere else.
long differences(const Image& big, const Image& small, int f = 1, int x0 = 0, int y0 = 0)
{
    if (big.w == 0 || small.w == 0) {
        return -1;
    }
    long diff = 0;
    for (int y = 0; y < big.h; ++y) {
        for (int x = 0; x < big.w; ++x) {
            const std::uint8_t* got = &big.rgb[(static_cast<std::size_t>(y) * big.w + x) * 3];
            const int sx = (x - x0) / f;
            const int sy = (y - y0) / f;
            const bool inside = x >= x0 && y >= y0 && sx < small.w && sy < small.h;
            static const std::uint8_t black[3] = {0, 0, 0};
            const std::uint8_t* want =
                inside ? &small.rgb[(static_cast<std::size_t>(sy) * small.w + sx) * 3] : black;
            diff += std::memcmp(got, want, 3) != 0;
        }
    }
    return diff;
}

std::uint32_t big_endian(const std::string& d, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4 && at + i < d.size(); ++i) {
        v = v << 8 | static_cast<std::uint8_t>(d[at + i]);
    }
    return v;
}

// The picture in an X window dump (xwd's format: a header of big-endian words, the colours,
// then the pixels), as the screen shows it: each pixel's red, green and blue fields through
// the window's colour map for a DirectColor visual (the one an OpenGL renderer may get), as
// they are for TrueColor. Empty on a dump of another kind.
Image from_xwd(const std::string& d)
{
    Image img;
    auto word = [&](int i) { return big_endian(d, static_cast<std::size_t>(i) * 4); };
    const std::uint32_t header = word(0), format = word(2), w = word(4), h = word(5);
    const std::uint32_t order = word(7), bpp = word(11), stride = word(12), cls = word(13);
    const std::uint32_t masks[3] = {word(14), word(15), word(16)};
    const std::uint32_t ncolours = word(19);
    const std::size_t pixels = header + std::size_t{ncolours} * 12;
    if (d.size() < 100 || format != 2 || (bpp != 32 && bpp != 24) || (cls != 4 && cls != 5) ||
        d.size() < pixels + std::size_t{stride} * h) {
        return img;
    }
    img.w = static_cast<int>(w);
    img.h = static_cast<int>(h);
    img.rgb.resize(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t at = pixels + std::size_t{y} * stride + std::size_t{x} * bpp / 8;
            std::uint32_t v = 0;
            for (std::uint32_t b = 0; b < bpp / 8; ++b) {
                const std::uint32_t byte = static_cast<std::uint8_t>(d[at + b]);
                v |= order == 0 ? byte << (8 * b) : byte << (8 * (bpp / 8 - 1 - b));
            }
            for (int c = 0; c < 3; ++c) {
                int shift = 0;
                while (shift < 32 && ((masks[c] >> shift) & 1) == 0) {
                    ++shift;
                }
                std::uint32_t field = (v & masks[c]) >> shift;
                if (cls == 5 && field < ncolours) {
                    // XWDColor: pixel, red, green, blue (16 bits each), flags, pad.
                    const std::size_t e = header + std::size_t{field} * 12 + 4 + 2 * c;
                    field = static_cast<std::uint8_t>(d[e]);
                }
                img.rgb[(std::size_t{y} * w + x) * 3 + c] = static_cast<std::uint8_t>(field);
            }
        }
    }
    return img;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool ends_with(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string slurp(const fs::path& p)
{
    return testing_support::read_file(p.string());
}

// Runs a shell command (xdotool, xwd ...) and returns what it printed, without the last newline.
std::string shell(const std::string& cmd, int* status = nullptr)
{
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r"); p != nullptr) {
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
            out.append(buf, n);
        }
        const int st = ::pclose(p);
        if (status != nullptr) {
            *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// The test's own environment less anything that would choose a display or a setting, plus
// `extra` ("NAME=value").
std::vector<std::string> environment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            v.rfind("PC98_", 0) == 0 || v.rfind("SDL_", 0) == 0) {
            continue;
        }
        env.push_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// A child process: the program, or the X server.
using Child = testing_support::Process;

// Pixels below the prompt row that are not black: how much of the tree the window shows.
long tree_pixels(const Image& i)
{
    long n = 0;
    for (std::size_t p = std::size_t{640} * 17 * 3; p + 2 < i.rgb.size(); p += 3) {
        n += (i.rgb[p] | i.rgb[p + 1] | i.rgb[p + 2]) != 0;
    }
    return n;
}

// The half-width byte the Y key gives with the kana lock on.
const std::string kana_n = "\xDD";

// How every trace ends: the exit processing puts the vectors back.
const std::string vectors_back =
    "setvect 0 original\nsetvect 4 original\nsetvect 5 original\nsetvect 6 original\n";

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testing_support::temp_dir();
        start_xvfb();
    }

    void TearDown() override
    {
        program_.stop();
        xvfb_.stop();
        if (!HasFailure()) {
            fs::remove_all(dir_);
        } else {
            std::printf("files kept in %s\n", dir_.c_str());
        }
    }

    // The X server on a display number it picks itself (-displayfd), so that tests running
    // at the same time never meet. Skips the test only when no Xvfb can start here.
    void start_xvfb()
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        xvfb_.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                     "-noreset"},
                    environment({}), "", "/dev/null", dir_ / "xvfb.out", dir_ / "xvfb.err", fds[1]);
        ::close(fds[1]);
        std::string number;
        struct pollfd p = {fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && ::poll(&p, 1, 10000) == 1) {
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            if (n <= 0) {
                break;
            }
            number.append(c, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            const std::string why = slurp(dir_ / "xvfb.err");
            xvfb_.stop();
            GTEST_SKIP() << "Xvfb cannot start on this machine: " << why;
        }
        number.resize(number.find('\n'));
        display_ = ":";
        display_ += number;
        ::setenv("DISPLAY", display_.c_str(), 1); // for xdotool, xwd and Xlib below
    }

    // The real program in a window; `extra` settings on top of a trace in the test's folder.
    void start_program(const std::vector<std::string>& extra)
    {
        std::vector<std::string> env = {"DISPLAY=" + display_,
                                        "PC98_TRACE=" + (dir_ / "trace.txt").string(),
                                        "SDL_AUDIODRIVER=dummy"};
        env.insert(env.end(), extra.begin(), extra.end());
        program_.start({EDAMARU_BINARY}, environment(env), dir_, "/dev/null", dir_ / "out.txt",
                       dir_ / "err.txt");
        ASSERT_TRUE(eventually([&] { return trace().find("cprintf") != std::string::npos; }))
            << "no prompt; stderr: " << slurp(dir_ / "err.txt");
        ASSERT_NO_FATAL_FAILURE(find_window());
    }

    // A window manager, as on a desktop; running once it manages windows (a window mapped
    // before that may never be shown, and SDL waits for it to be).
    void start_window_manager(Child& wm)
    {
        const fs::path ready = dir_ / "wm-ready";
        wm.start({"openbox", "--sm-disable", "--startup", "touch " + ready.string()},
                 environment({"DISPLAY=" + display_}), dir_, "/dev/null", dir_ / "wm.out",
                 dir_ / "wm.err");
        ASSERT_TRUE(eventually([&] { return fs::exists(ready); }))
            << "the window manager did not start: " << slurp(dir_ / "wm.err");
    }

    // Waits until the window shows some of a tree (the trace is written out only at waits,
    // so it cannot say that the drawing has begun).
    void await_drawing()
    {
        ASSERT_TRUE(eventually([&] { return tree_pixels(capture()) > 0; })) << "no drawing";
    }

    void storm(int sig, int runs);

    std::string err() const
    {
        return slurp(dir_ / "err.txt");
    }

    // Waits for the program's window to show and gives it the keyboard.
    void find_window()
    {
        ASSERT_TRUE(eventually([&] {
            window_ = shell("xdotool search --name '^edamaru' 2>/dev/null | head -1");
            return !window_.empty();
        })) << "no window";
        shell("xdotool windowfocus --sync " + window_);
    }

    std::string trace() const
    {
        return slurp(dir_ / "trace.txt");
    }

    // Waits until the trace, written out at every wait, shows `text`.
    void await_trace(const std::string& text)
    {
        ASSERT_TRUE(eventually([&] { return trace().find(text) != std::string::npos; }))
            << "the trace never showed '" << text << "'; it ends:\n"
            << trace().substr(trace().size() > 400 ? trace().size() - 400 : 0);
    }

    // Waits until the program asks whether to go on (the bells rung, a key awaited) after
    // the trace has shown `text`.
    void await_question(const std::string& text)
    {
        await_trace(text);
        ASSERT_TRUE(eventually([&] {
            const std::string t = trace();
            return ends_with(t, "beep\nbeep\nbeep\n") && t.rfind("beep") > t.rfind(text);
        })) << "no question after '"
            << text << "'";
    }

    void keys(const std::string& names)
    {
        shell("xdotool key --delay 30 " + names);
    }

    std::string title()
    {
        return shell("xdotool getwindowname " + window_);
    }

    Image capture()
    {
        const fs::path p = dir_ / "capture.xwd";
        shell("xwd -silent -id " + window_ + " > " + p.string());
        return from_xwd(slurp(p));
    }

    // The headless program's snapshot after the same keys, to compare the window with.
    static Image headless(const std::string& typed)
    {
        const testing_support::Result r = testing_support::run_program({typed, {}, true});
        EXPECT_EQ(r.status, 1) << r.err;
        const Image snapshot = load(r.snapshot);
        fs::remove_all(fs::path(r.snapshot).parent_path());
        return snapshot;
    }

    // Captures the window until it equals `want` at factor `f`, for a few seconds: the
    // window shows a frame at most once per refresh, so it may lag the trace a little.
    void expect_window_shows(const Image& want, const char* what, int f = 1, int x0 = 0, int y0 = 0)
    {
        ASSERT_EQ(want.w, 640) << what;
        long diff = -1;
        Image got;
        eventually(
            [&] {
                got = capture();
                diff = differences(got, want, f, x0, y0);
                return diff == 0;
            },
            5s);
        if (diff > 0) {
            std::string error;
            host::write_png((dir_ / (std::string(what) + ".window.png")).string(), got.rgb.data(),
                            got.w, got.h, error);
        }
        EXPECT_EQ(diff, 0) << what << ": pixels that differ (window " << got.w << "x" << got.h
                           << ")";
    }

    bool window_gone()
    {
        int status = 0;
        shell("xdotool search --name '^edamaru' 2>/dev/null", &status);
        return status != 0;
    }

    // Gives each character a key of its own in the server's keyboard map (free keycodes), so
    // that `keys` can type it by its keysym name "U<hex>" the way a keyboard would. Done
    // before the program starts: xdotool's own remapping while typing can race the client.
    void map_characters(const std::vector<unsigned>& code_points)
    {
        Display* d = XOpenDisplay(display_.c_str());
        ASSERT_NE(d, nullptr);
        int low = 0;
        int high = 0;
        XDisplayKeycodes(d, &low, &high);
        int per = 0;
        KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &per);
        std::size_t next = 0;
        for (int kc = high; kc >= low && next < code_points.size(); --kc) {
            bool unused = true;
            for (int i = 0; i < per; ++i) {
                unused = unused && map[(kc - low) * per + i] == NoSymbol;
            }
            if (unused) {
                KeySym sym = 0x1000000 + code_points[next++];
                XChangeKeyboardMapping(d, kc, 1, &sym, 1);
            }
        }
        XFree(map);
        XSync(d, False);
        XCloseDisplay(d);
        ASSERT_EQ(next, code_points.size()) << "no free keycodes";
    }

    // What a window manager sends when the user clicks the close button.
    void close_window()
    {
        Display* d = XOpenDisplay(display_.c_str());
        ASSERT_NE(d, nullptr);
        XEvent ev;
        std::memset(&ev, 0, sizeof ev);
        ev.xclient.type = ClientMessage;
        ev.xclient.window = std::stoul(window_);
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, ev.xclient.window, False, NoEventMask, &ev);
        XCloseDisplay(d);
    }

    fs::path dir_;
    std::string display_;
    std::string window_;
    Child xvfb_;
    Child program_;
};

TEST_F(Window, DialogueMatchesHeadlessPixelForPixel)
{
    ASSERT_NO_FATAL_FAILURE(map_characters({0x3042, 0x679D, 0xFF71, 0x20AC}));
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_DISPLAY=window", "PC98_SCALE=1"}));
    EXPECT_EQ(title(), "edamaru");
    EXPECT_NE(shell("xdotool getwindowgeometry " + window_).find("Geometry: 640x400"),
              std::string::npos);
    expect_window_shows(headless(""), "prompt");

    keys("3 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 33\n"));
    expect_window_shows(headless("3\r"), "tree3");

    // Kana lock: Y gives 0xDD, a yes, and the next cycle starts on cleared screens.
    keys("Menu");
    EXPECT_TRUE(eventually([&] { return title() == "edamaru [\xE3\x82\xAB\xE3\x83\x8A]"; }));
    keys("y");
    ASSERT_NO_FATAL_FAILURE(await_trace("getch 221\nclrscr\nclearviewport\n"));
    expect_window_shows(headless("3\r" + kana_n), "again");

    // Kana lock off; rejected replies, then a good one. Text that is not ASCII ("あ枝ｱ€7")
    // comes as an input method's would, and reaches the machine as Shift-JIS without the euro.
    keys("Menu");
    EXPECT_TRUE(eventually([&] { return title() == "edamaru"; }));
    keys("1 6 Return");
    ASSERT_NO_FATAL_FAILURE(await_trace("gets 3136\nclrscr\nclearviewport\n"));
    keys("U3042 U679D UFF71 U20AC 7 Return");
    ASSERT_NO_FATAL_FAILURE(await_trace("gets 82a08e7db137\nclrscr\nclearviewport\n"));
    keys("2 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 32\n"));
    expect_window_shows(headless("3\r" + kana_n +
                                 "16\r\x82\xA0\x8E\x7D\xB1"
                                 "7\r2\r"),
                        "tree2");

    keys("n");
    EXPECT_EQ(program_.wait(), 1);
    EXPECT_TRUE(ends_with(trace(), "beep\ngetch 110\nclosegraph\nexit 1\n" + vectors_back));
    EXPECT_TRUE(window_gone());
    EXPECT_EQ(slurp(dir_ / "err.txt"), "");
}

TEST_F(Window, F12SavesTheScreenAndClosingTheWindowEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(start_program({})); // PC98_DISPLAY unset, and a display: the window
    ASSERT_EQ(title(), "edamaru");
    keys("F12");
    ASSERT_TRUE(eventually([&] { return fs::exists(dir_ / "edamaru-0001.png"); }));
    EXPECT_EQ(differences(load(dir_ / "edamaru-0001.png"), headless("")), 0);

    keys("5 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 35\n"));
    std::ofstream(dir_ / "edamaru-0002.png") << "taken";
    keys("F12");
    ASSERT_TRUE(eventually([&] { return fs::exists(dir_ / "edamaru-0003.png"); }));
    const Image shot = load(dir_ / "edamaru-0003.png");
    EXPECT_EQ(shot.w, 640);
    EXPECT_EQ(shot.h, 400);
    EXPECT_EQ(differences(shot, headless("5\r")), 0);
    EXPECT_EQ(slurp(dir_ / "edamaru-0002.png"), "taken");
    // Square pixels: a pHYs chunk with the same density across and down.
    const std::string png = slurp(dir_ / "edamaru-0003.png");
    const std::size_t phys = png.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    EXPECT_EQ(big_endian(png, phys + 4), big_endian(png, phys + 8));
    EXPECT_EQ(png[phys + 12], 1); // per metre

    close_window();
    EXPECT_EQ(program_.wait(), 1);
    EXPECT_TRUE(ends_with(trace(), "\nexit 1\n" + vectors_back));
    EXPECT_TRUE(window_gone());
    EXPECT_EQ(slurp(dir_ / "err.txt"), "edamaru: screenshot saved as edamaru-0001.png\n"
                                       "edamaru: screenshot saved as edamaru-0003.png\n");
}

TEST_F(Window, FullscreenAndResizingKeepWholeFactorsLetterboxed)
{
    // A window manager, for fullscreen as on a desktop.
    Child wm;
    ASSERT_NO_FATAL_FAILURE(start_window_manager(wm));
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1"}));
    keys("4 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 34\n"));
    const Image tree = headless("4\r");

    keys("alt+Return"); // 1280 x 1024: factor 2, bars above and below
    expect_window_shows(tree, "fullscreen", 2, 0, 112);
    keys("F11");
    expect_window_shows(tree, "windowed", 1, 0, 0);
    shell("xdotool windowsize " + window_ + " 1300 850");
    expect_window_shows(tree, "resized", 2, 10, 25);
    keys("Escape");
    EXPECT_EQ(program_.wait(), 1);
}

TEST_F(Window, DrawingIsSeenGrowingAndStopAbandonsIt)
{
    // 2000 lines a second: the order-10 tree's 4092 lines take two seconds.
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1", "PC98_LINE_RATE=2000"}));
    keys("Pause"); // at the prompt STOP does nothing
    keys("1 0 Return");
    Image first;
    ASSERT_TRUE(eventually([&] {
        first = capture();
        return tree_pixels(first) > 0;
    })) << "the drawing never showed";
    std::this_thread::sleep_for(300ms);
    const Image later = capture();
    EXPECT_GT(tree_pixels(later), tree_pixels(first)) << "the tree did not grow";
    EXPECT_TRUE(program_.running());

    keys("End");
    EXPECT_EQ(program_.wait(), 1);
    const std::string t = trace();
    const std::size_t reply = t.find("gets 3130\n");
    ASSERT_NE(reply, std::string::npos);
    EXPECT_LT(t.find("stop-key\n"), reply); // the Pause at the prompt
    const std::size_t stop = t.find("stop-key\n", reply);
    ASSERT_NE(stop, std::string::npos) << "End did not press STOP while drawing";
    EXPECT_EQ(t.find("outtextxy", reply), std::string::npos); // the question never came
    EXPECT_TRUE(ends_with(t, "exit 1\n" + vectors_back));
    EXPECT_TRUE(window_gone());
}

// The window destroyed by another client is the window closed: the program ends with 1, and
// SDL's cleanup at the exit, which asks for the window that is gone, and which the server
// refuses, cuts nothing short: the trace is whole and nothing of Xlib's complaint is said.
TEST_F(Window, DestroyedByAnotherClientItEndsAsClosed)
{
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1"}));
    Display* d = XOpenDisplay(display_.c_str());
    ASSERT_NE(d, nullptr);
    XDestroyWindow(d, std::stoul(window_));
    XSync(d, False);
    XCloseDisplay(d);
    EXPECT_EQ(program_.wait(), 1);
    EXPECT_TRUE(ends_with(trace(), "\nexit 1\n" + vectors_back)) << trace();
    EXPECT_EQ(err(), "");
}

// Ways out of the window with a terminal on standard input: closing the window while it
// draws (status 1); SIGTERM at the prompt, and as soon as the window shows, before the prompt
// (status 143). Each way the terminal's modes are as they were, the trace ends with the exit
// processing and no file or process is left behind.
TEST_F(Window, WaysOutLeaveTheTerminalAndTheTraceSound)
{
    enum class Way { close_while_drawing, term_at_prompt, term_at_start };
    for (const Way way : {Way::close_while_drawing, Way::term_at_prompt, Way::term_at_start}) {
        SCOPED_TRACE(static_cast<int>(way));
        const bool close = way == Way::close_while_drawing;
        testing_support::Run run{
            "",
            {{"PC98_DISPLAY", "window"}, {"SDL_AUDIODRIVER", "dummy"}, {"PC98_LINE_RATE", "2000"}}};
        run.terminal = true;
        testing_support::Child c = testing_support::start_program(run);
        const auto trace_shows = [&](const std::string& text) {
            return eventually([&] {
                return testing_support::read_file(c.dir + "/trace").find(text) != std::string::npos;
            });
        };
        if (way == Way::term_at_start) {
            ASSERT_TRUE(eventually([this] { return !window_gone(); })) << "no window";
            ::kill(c.pid, SIGTERM);
        } else {
            // The window SDL first shows may be made anew for the renderer: the one to use is
            // the one there once the prompt is.
            ASSERT_TRUE(trace_shows("cprintf")) << "no prompt";
            ASSERT_NO_FATAL_FAILURE(find_window());
            if (way == Way::close_while_drawing) {
                keys("1 5 Return");
                ASSERT_TRUE(trace_shows("gets 3135\n")) << "the reply never came";
                close_window();
            } else {
                ::kill(c.pid, SIGTERM);
            }
        }
        const testing_support::Result r = testing_support::finish_program(c);
        const int status = close ? 1 : 143;
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.killed_by, 0);
        EXPECT_EQ(r.modes_after, r.modes_before);
        const auto ending = testing_support::exit_lines(status);
        EXPECT_EQ(testing_support::last_lines(r.trace, ending.size()), ending);
        EXPECT_LT(testing_support::count_prefixed(r.trace, "line "), 131068);
        EXPECT_TRUE(testing_support::stray_files(r).empty());
        EXPECT_TRUE(r.group_gone);
        EXPECT_TRUE(window_gone());
    }
}

// Fullscreen with a window manager and without one: the picture centred at the largest
// whole factor (1280 x 1024: factor 2, bars above and below), and F11 or Alt+Enter a second
// time gives back the window pixel for pixel.
TEST_F(Window, FullscreenTwiceLeavesTheWindowAsItWasWithAndWithoutAWindowManager)
{
    const Image tree = headless("4\r");
    Child wm;
    for (const bool managed : {false, true}) {
        SCOPED_TRACE(managed ? "with a window manager" : "without a window manager");
        if (managed) {
            ASSERT_NO_FATAL_FAILURE(start_window_manager(wm));
        }
        ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1"}));
        keys("4 Return");
        ASSERT_NO_FATAL_FAILURE(await_question("gets 34\n"));
        expect_window_shows(tree, "windowed");
        for (const char* key : {"F11", "alt+Return"}) {
            SCOPED_TRACE(key);
            keys(key);
            expect_window_shows(tree, "fullscreen", 2, 0, 112);
            keys(key);
            expect_window_shows(tree, "windowed again");
            EXPECT_EQ(capture().w, 640);
        }
        keys("n");
        EXPECT_EQ(program_.wait(), 1);
    }
}

// SDL's renderer (the way frames go on a GPU, or when SDL_RENDER_DRIVER asks for one) shows
// the same pixels as the window's own surface: the picture, the help over it, fullscreen.
TEST_F(Window, SdlsRendererShowsTheSamePicture)
{
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1", "SDL_RENDER_DRIVER=software"}));
    keys("4 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 34\n"));
    const Image tree = headless("4\r");
    expect_window_shows(tree, "renderer");
    keys("F1");
    EXPECT_TRUE(eventually([&] { return differences(capture(), tree) > 5000; })) << "no help shown";
    keys("F1");
    expect_window_shows(tree, "renderer, help gone");
    keys("F11");
    expect_window_shows(tree, "renderer, fullscreen", 2, 0, 112);
    keys("F11");
    expect_window_shows(tree, "renderer, windowed again");
    keys("n");
    EXPECT_EQ(program_.wait(), 1);
}

// A PC98_SCALE the desktop cannot hold is lowered to the largest factor that fits, in one line.
TEST_F(Window, AScaleTooLargeForTheDesktopIsLoweredToFit)
{
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=8"}));
    keys("4 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 34\n"));
    expect_window_shows(headless("4\r"), "factor 2", 2);
    EXPECT_EQ(capture().w, 1280);
    EXPECT_EQ(err(), "edamaru: PC98_SCALE=8 does not fit the desktop (1280 x 1024); using 2\n");
    keys("n");
    EXPECT_EQ(program_.wait(), 1);
}

// The speed keys act on the drawing, never on the machine: slower and faster change how much
// is drawn in a second, pause holds the picture still (and does nothing at a prompt), the
// title says so, STOP still ends a paused drawing, and the trace shows no key but the reply.
TEST_F(Window, SpeedKeysPaceThePictureAndPauseHoldsIt)
{
    // Order 6 at 16 lines a second: 252 lines, the first ones long; enough that a slow
    // machine's key presses and captures never see the tree finished before the last F9.
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1", "PC98_LINE_RATE=16"}));
    keys("F9"); // at the prompt: nothing to pause
    EXPECT_TRUE(eventually([&] { return title() == "edamaru"; }, 1s));
    keys("6 Return");
    ASSERT_NO_FATAL_FAILURE(await_drawing());
    const auto growth = [&](std::chrono::milliseconds over) {
        const long before = tree_pixels(capture());
        std::this_thread::sleep_for(over);
        return tree_pixels(capture()) - before;
    };
    const long at_16 = growth(1s);
    keys("F7 F7 F7");
    EXPECT_TRUE(eventually([&] { return title() == "edamaru [2 lines/s] (F1: keys)"; })) << title();
    const long at_2 = growth(1s);
    EXPECT_LT(at_2, at_16);
    keys("F9");
    EXPECT_TRUE(eventually([&] { return title() == "edamaru [paused] (F1: keys)"; })) << title();
    std::this_thread::sleep_for(600ms); // a line at 2 a second would have come by now
    const Image held = capture();
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(differences(capture(), held), 0) << "the paused picture changed";
    keys("F9 F8 F8 F8 F8"); // on again, at 32 lines a second
    EXPECT_TRUE(eventually([&] { return title() == "edamaru [32 lines/s] (F1: keys)"; }))
        << title();
    EXPECT_GT(growth(700ms), at_2);
    keys("F9");
    EXPECT_TRUE(eventually([&] { return title() == "edamaru [paused] (F1: keys)"; })) << title();
    keys("End"); // STOP, while paused
    EXPECT_EQ(program_.wait(), 1);
    const std::string t = trace();
    EXPECT_NE(t.find("gets 36\nsetcolor"), std::string::npos);
    EXPECT_EQ(t.find("getch"), std::string::npos);
    EXPECT_EQ(t.find("outtextxy"), std::string::npos); // the question never came
    EXPECT_NE(t.find("stop-key\n"), std::string::npos);
    EXPECT_TRUE(ends_with(t, "exit 1\n" + vectors_back));
}

// F1's help lies over the picture only: F12 saves the machine's screen without it, and F1
// again gives the picture back as it was.
TEST_F(Window, HelpIsDrawnOverThePictureNeverIntoTheMachine)
{
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1"}));
    keys("4 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 34\n"));
    const Image tree = headless("4\r");
    keys("F1");
    EXPECT_TRUE(eventually([&] { return differences(capture(), tree) > 5000; })) << "no help shown";
    keys("F12");
    ASSERT_TRUE(eventually([&] { return fs::exists(dir_ / "edamaru-0001.png"); }));
    EXPECT_EQ(differences(load(dir_ / "edamaru-0001.png"), tree), 0);
    keys("F1");
    expect_window_shows(tree, "help gone");
    keys("n");
    EXPECT_EQ(program_.wait(), 1);
}

// A saved file is noted over the picture for a couple of seconds, naming where it went: the
// window shows the machine's picture with the note drawn over it, then the picture alone; the
// machine's screens never hold it (the screenshot and the snapshot are the headless ones), and
// standard error says what it always said.
TEST_F(Window, ASavedFileIsNotedOverThePictureNeverInTheMachine)
{
    const fs::path snapshot = dir_ / "snapshot.png";
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1", "PC98_SNAPSHOT=" + snapshot.string()}));
    const std::string where = fs::canonical(dir_).string() + "/";
    const auto with_note = [](Image picture, const std::string& text) {
        EXPECT_LE(text.size(), static_cast<std::size_t>(overlay::note_columns)) << text;
        overlay::draw_note(picture.rgb.data(), text);
        return picture;
    };
    const Image prompt = headless("");
    keys("F12");
    expect_window_shows(with_note(prompt, "screenshot saved as " + where + "edamaru-0001.png"),
                        "screenshot note");
    EXPECT_EQ(differences(load(dir_ / "edamaru-0001.png"), prompt), 0);
    expect_window_shows(prompt, "screenshot note gone");

    keys("shift+F12");
    EXPECT_TRUE(eventually([&] { return title() == "edamaru [REC] (F1: keys)"; })) << title();
    keys("shift+F12");
    expect_window_shows(with_note(prompt, "recording saved as " + where + "edamaru-0001.gif"),
                        "recording note");
    // The next wait's snapshot, taken while the note may still show, is the machine's screen.
    keys("4 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 34\n"));
    const Image tree = headless("4\r");
    EXPECT_EQ(differences(load(snapshot), tree), 0);
    expect_window_shows(tree, "recording note gone");
    EXPECT_EQ(err(), "edamaru: screenshot saved as edamaru-0001.png\n"
                     "edamaru: recording saved as edamaru-0001.gif\n");
    keys("n");
    EXPECT_EQ(program_.wait(), 1);
}

// Shift+F12 records what the window shows into the next free edamaru-NNNN.gif, and says so.
TEST_F(Window, TheRecordKeyMakesAGifOfWhatTheWindowShowed)
{
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1"}));
    keys("shift+F12");
    EXPECT_TRUE(eventually([&] { return title() == "edamaru [REC] (F1: keys)"; })) << title();
    keys("4 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 34\n"));
    std::this_thread::sleep_for(200ms);
    keys("shift+F12");
    EXPECT_TRUE(eventually([&] { return title() == "edamaru"; })) << title();
    ASSERT_TRUE(eventually([&] { return ends_with(err(), "\n") && !err().empty(); }));
    EXPECT_EQ(err(), "edamaru: recording saved as edamaru-0001.gif\n");
    const testing_support::Gif g = testing_support::read_gif((dir_ / "edamaru-0001.gif").string());
    ASSERT_TRUE(g.ok) << g.error;
    ASSERT_GE(g.frames.size(), 2u);
    Image first{g.frames.front().rgb, 640, 400};
    Image last{g.frames.back().rgb, 640, 400};
    EXPECT_EQ(differences(first, headless("")), 0) << "the first frame is not the prompt";
    EXPECT_EQ(differences(last, headless("4\r")), 0) << "the last frame is not the question";
    keys("n");
    EXPECT_EQ(program_.wait(), 1);
}

// A recording killed outright (SIGKILL, which nothing can catch) leaves nothing behind and
// takes no number: the next recording is edamaru-0001.gif again.
TEST_F(Window, ARecordingKilledOutrightLeavesNothingAndTakesNoNumber)
{
    const auto ours = [this] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            if (n.find("edamaru-") != std::string::npos) {
                names.push_back(n);
            }
        }
        return names;
    };
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1"}));
    keys("shift+F12");
    EXPECT_TRUE(eventually([&] { return title() == "edamaru [REC] (F1: keys)"; })) << title();
    keys("4 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 34\n"));
    ::kill(program_.pid, SIGKILL);
    EXPECT_EQ(program_.wait(), 128 + SIGKILL);
    EXPECT_EQ(ours(), std::vector<std::string>{});

    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1"}));
    keys("shift+F12");
    EXPECT_TRUE(eventually([&] { return title() == "edamaru [REC] (F1: keys)"; })) << title();
    keys("shift+F12");
    ASSERT_TRUE(eventually([&] { return ends_with(err(), "\n") && !err().empty(); }));
    EXPECT_EQ(err(), "edamaru: recording saved as edamaru-0001.gif\n");
    EXPECT_EQ(ours(), std::vector<std::string>{"edamaru-0001.gif"});
    keys("1 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 31\n"));
    keys("n");
    EXPECT_EQ(program_.wait(), 1);
}

// PC98_RECORD in the window, ended by SIGTERM while it draws: a whole GIF, no temporary.
// PC98_SNAPSHOT: the composed screen at every wait, as headless.
TEST_F(Window, RecordingAndSnapshotsAsHeadlessOnEveryWayOut)
{
    const fs::path gif = dir_ / "session.gif";
    ASSERT_NO_FATAL_FAILURE(
        start_program({"PC98_SCALE=1", "PC98_LINE_RATE=500", "PC98_RECORD=" + gif.string(),
                       "PC98_SNAPSHOT=" + (dir_ / "shot.png").string()}));
    keys("4 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 34\n"));
    EXPECT_EQ(differences(load(dir_ / "shot.png"), headless("4\r")), 0);
    keys("y 1 5 Return");
    std::this_thread::sleep_for(300ms);
    ASSERT_NO_FATAL_FAILURE(await_drawing());
    ::kill(program_.pid, SIGTERM);
    EXPECT_EQ(program_.wait(), 143);
    const testing_support::Gif g = testing_support::read_gif(gif.string());
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_GE(g.frames.size(), 3u);
    for (const auto& e : fs::directory_iterator(dir_)) {
        EXPECT_NE(e.path().filename().string().rfind(".edamaru-", 0), 0u)
            << "a temporary left: " << e.path();
    }
}

// The screen the program waits on is shown by the time it waits, not a refresh later: the
// program is stopped the moment its trace says it waits, and the window already shows it.
TEST_F(Window, TheLastFrameBeforeAWaitIsShownAtOnce)
{
    // At the window's pace the tree's last lines are shown less than a refresh before the
    // question comes: the frame throttle would hold the question back.
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1"}));
    const std::vector<std::string> orders = {"5", "6", "5", "6", "5"};
    for (std::size_t i = 0; i < orders.size(); ++i) {
        SCOPED_TRACE(orders[i]);
        const long questions = testing_support::count_prefixed(
            testing_support::read_lines((dir_ / "trace.txt").string()), "outtextxy");
        keys((i > 0 ? "y " : "") + orders[i] + " Return");
        const auto end = std::chrono::steady_clock::now() + 10s;
        bool asked = false;
        while (!asked && std::chrono::steady_clock::now() < end) {
            asked = ends_with(trace(), "beep\nbeep\nbeep\n") &&
                    testing_support::count_prefixed(
                        testing_support::read_lines((dir_ / "trace.txt").string()), "outtextxy") >
                        questions;
            if (asked) {
                ::kill(program_.pid, SIGSTOP);
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        ASSERT_TRUE(asked) << "no question";
        const long diff = differences(capture(), headless(orders[i] + "\r"));
        ::kill(program_.pid, SIGCONT);
        EXPECT_EQ(diff, 0) << "the window did not show the question when the program waited";
    }
    keys("n");
    EXPECT_EQ(program_.wait(), 1);
}

// A storm of signals while the window shuts down: SIGINT (STOP) while it draws, SIGTERM at
// the prompt, sent without a pause until the program is gone. It always ends by its own exit
// processing, never by a crash: no thread of its own is inside SDL while SDL shuts down.
// Thirty runs of each (a crash came about one run in two while drawing, one in ten at the
// prompt).
void Window::storm(int sig, int runs)
{
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1", "PC98_LINE_RATE=2000"}));
        if (sig == SIGINT) {
            keys("1 5 Return");
            ASSERT_NO_FATAL_FAILURE(await_drawing());
        }
        const pid_t pid = program_.pid;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, sig);
        }
        program_.pid = -1;
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), sig == SIGINT ? 1 : 128 + sig);
        EXPECT_TRUE(ends_with(trace(), vectors_back));
    }
}

TEST_F(Window, AStormOfStopSignalsWhileItDrawsNeverCrashesIt)
{
    storm(SIGINT, 30);
}

TEST_F(Window, AStormOfTermSignalsAtThePromptNeverCrashesIt)
{
    storm(SIGTERM, 30);
}

// A standard error nobody reads any more: F12's line is lost, not the program.
TEST_F(Window, AClosedStandardErrorLosesAMessageNotTheProgram)
{
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[0]); // nobody will ever read it
    std::vector<std::string> env = {"DISPLAY=" + display_,
                                    "PC98_TRACE=" + (dir_ / "trace.txt").string(),
                                    "SDL_AUDIODRIVER=dummy", "PC98_SCALE=1"};
    program_.start({EDAMARU_BINARY}, environment(env), dir_, "/dev/null", dir_ / "out.txt",
                   dir_ / "err.txt", -1, p[1]);
    ::close(p[1]);
    ASSERT_NO_FATAL_FAILURE(await_trace("cprintf"));
    ASSERT_NO_FATAL_FAILURE(find_window());
    keys("3 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 33\n"));
    keys("F12");
    ASSERT_TRUE(eventually([&] { return fs::exists(dir_ / "edamaru-0001.png"); }));
    keys("n");
    EXPECT_EQ(program_.wait(), 1);
    EXPECT_TRUE(ends_with(trace(), "exit 1\n" + vectors_back));
}

// The display lost in the middle of a session (the X server gone, or the window killed as a
// window manager's "kill" does): the program ends through its own exit processing, with one
// line of its own and a complete trace.
TEST_F(Window, TheDisplayGoingAwayEndsThroughTheExitProcessing)
{
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "the X server killed" : "the window killed");
        if (server && xvfb_.pid < 0) {
            start_xvfb();
        }
        ASSERT_NO_FATAL_FAILURE(start_program({"PC98_SCALE=1", "PC98_LINE_RATE=500"}));
        keys("1 5 Return");
        ASSERT_NO_FATAL_FAILURE(await_drawing());
        if (server) {
            xvfb_.stop();
        } else {
            shell("xdotool windowkill " + window_);
        }
        EXPECT_EQ(program_.wait(), 1);
        EXPECT_EQ(err(), "edamaru: the display went away\n");
        EXPECT_TRUE(ends_with(trace(), "exit 1\n" + vectors_back))
            << trace().substr(trace().size() > 300 ? trace().size() - 300 : 0);
    }
}

// An X server that takes the connection and never answers: the window is given up after a
// few seconds (headless when the display was not asked for, the display missing when it
// was), and SIGTERM ends the wait at once.
TEST(NoDisplay, AServerThatNeverAnswersIsGivenUp)
{
    const fs::path dir = testing_support::temp_dir();
    std::ofstream(dir / "keys", std::ios::binary) << "3\r";
    // A listening socket where display :N's is, in the abstract namespace: connections are
    // taken by the kernel and never answered.
    int listener = -1;
    int number = 0;
    for (number = 4000 + ::getpid() % 1000; number < 6000 && listener < 0; ++number) {
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path + 1, name.data(), name.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd, 16) == 0) {
            listener = fd;
            break;
        }
        ::close(fd);
    }
    ASSERT_GE(listener, 0);
    const std::string display = "DISPLAY=:" + std::to_string(number);

    Child c;
    // Keys from /dev/null: not piped, so the window is tried (and the input ends at once).
    c.start({EDAMARU_BINARY}, environment({display}), dir, "/dev/null", dir / "out", dir / "err");
    EXPECT_EQ(c.wait(10s), 1);
    EXPECT_EQ(slurp(dir / "err"), "edamaru: no display (the X display ':" + std::to_string(number) +
                                      "' does not answer); running headless\n"
                                      "edamaru: end of input\n");

    c.start({EDAMARU_BINARY}, environment({display, "PC98_DISPLAY=window"}), dir, dir / "keys",
            dir / "out", dir / "err");
    EXPECT_EQ(c.wait(10s), 255);
    EXPECT_EQ(slurp(dir / "err").rfind("edamaru: no display: the X display ':", 0), 0u);

    c.start({EDAMARU_BINARY}, environment({display, "PC98_DISPLAY=window"}), dir, dir / "keys",
            dir / "out", dir / "err");
    std::this_thread::sleep_for(300ms);
    ::kill(c.pid, SIGTERM);
    EXPECT_EQ(c.wait(1500ms), 143) << "SIGTERM did not end the wait for the display";
    ::close(listener);
    fs::remove_all(dir);
}

// The window's libraries come with the window: its module, SDL and X11 are mapped in a window
// run (a headless run maps none of them: tests/host/process/libraries_test.cpp).
TEST_F(Window, AWindowRunMapsTheWindowModuleAndSdl)
{
    ASSERT_NO_FATAL_FAILURE(start_program({}));
    const std::string maps = slurp("/proc/" + std::to_string(program_.pid) + "/maps");
    for (const char* lib : {"edamaru-window.so", "libSDL2", "libX11"}) {
        EXPECT_NE(maps.find(lib), std::string::npos) << lib;
    }
}

// Installed, the module lies in ../lib/edamaru beside the program's directory; a program
// without its module behaves as one without a display, and one line names the module.
TEST_F(Window, TheModuleIsFoundWhereTheInstallPutsItAndMissingItIsNoDisplay)
{
    const fs::path prefix = dir_ / "usr";
    fs::create_directories(prefix / "bin");
    fs::copy_file(EDAMARU_BINARY, prefix / "bin" / "edamaru");
    const fs::path module = prefix / "lib" / "edamaru" / "edamaru-window.so";
    std::ofstream(dir_ / "keys", std::ios::binary) << "1\nn";

    // Missing: the window asked for fails as without a display ...
    Child c;
    c.start({(prefix / "bin" / "edamaru").string()},
            environment({"DISPLAY=" + display_, "PC98_DISPLAY=window"}), dir_, dir_ / "keys",
            dir_ / "out", dir_ / "err");
    EXPECT_EQ(c.wait(), 255);
    const std::string missing = "no window module: " + (prefix / "bin/../lib/edamaru").string() +
                                "/edamaru-window.so: cannot open shared object file: No such "
                                "file or directory";
    EXPECT_EQ(slurp(dir_ / "err"), "edamaru: no display: " + missing +
                                       "\nBGI Error: Graphics not initialized (use 'initgraph')\n");
    // ... and unset (keys not piped in: a display is looked for), the run goes on headless.
    c.start({(prefix / "bin" / "edamaru").string()}, environment({"DISPLAY=" + display_}), dir_,
            "/dev/null", dir_ / "out", dir_ / "err");
    EXPECT_EQ(c.wait(), 1);
    EXPECT_EQ(slurp(dir_ / "err"),
              "edamaru: no display (" + missing + "); running headless\nedamaru: end of input\n");

    // In its place, it opens the window.
    fs::create_directories(module.parent_path());
    fs::copy_file(EDAMARU_WINDOW_MODULE, module);
    program_.start({(prefix / "bin" / "edamaru").string()},
                   environment({"DISPLAY=" + display_, "SDL_AUDIODRIVER=dummy",
                                "PC98_TRACE=" + (dir_ / "trace.txt").string()}),
                   dir_, "/dev/null", dir_ / "out.txt", dir_ / "err.txt");
    ASSERT_TRUE(eventually([&] { return trace().find("cprintf") != std::string::npos; }))
        << slurp(dir_ / "err.txt");
    ASSERT_NO_FATAL_FAILURE(find_window());
    const std::string maps = slurp("/proc/" + std::to_string(program_.pid) + "/maps");
    EXPECT_NE(maps.find(fs::canonical(module).string()), std::string::npos) << maps;
    close_window();
    EXPECT_EQ(program_.wait(), 1);
}

// Without any display: the window asked for fails as graphics start-up does; unset, headless.
// With PC98_DISPLAY unset (empty counts as unset), keys piped in or redirected from a file run
// headless although there is a display: the README's examples write their snapshot. A
// terminal, /dev/null or nothing on standard input opens the window.
TEST_F(Window, AutomaticDisplayIsHeadlessForPipedKeysAndTheWindowOtherwise)
{
    // A pipe (the test harness's keys), then a regular file.
    testing_support::Run piped{"7\rn", {{"PC98_DISPLAY", ""}}, true};
    const testing_support::Result r = testing_support::run_program(piped);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(load(r.snapshot).w, 640) << "no snapshot: the keys went unread";
    EXPECT_EQ(testing_support::count_prefixed(r.trace, "line "), 4 * 127);

    std::ofstream(dir_ / "keys", std::ios::binary) << "3\rn";
    program_.start(
        {EDAMARU_BINARY},
        environment({"DISPLAY=" + display_, "PC98_SNAPSHOT=shot.png", "PC98_TRACE=trace.txt"}),
        dir_, dir_ / "keys", dir_ / "out.txt", dir_ / "err.txt");
    EXPECT_EQ(program_.wait(), 1);
    EXPECT_EQ(slurp(dir_ / "err.txt"), "");
    EXPECT_TRUE(fs::exists(dir_ / "shot.png"));
    EXPECT_NE(trace().find("gets 33\n"), std::string::npos);
    EXPECT_TRUE(window_gone());

    // /dev/null: the window, which takes the keys.
    ASSERT_NO_FATAL_FAILURE(start_program({"PC98_DISPLAY="}));
    keys("3 Return");
    ASSERT_NO_FATAL_FAILURE(await_question("gets 33\n"));
    keys("n");
    EXPECT_EQ(program_.wait(), 1);

    // A terminal: the window too.
    testing_support::Run typed{"", {{"PC98_DISPLAY", ""}, {"SDL_AUDIODRIVER", "dummy"}}};
    typed.terminal = true;
    testing_support::Child c = testing_support::start_program(typed);
    EXPECT_TRUE(eventually([this] { return !window_gone(); })) << "no window";
    ::kill(c.pid, SIGTERM);
    EXPECT_EQ(testing_support::finish_program(c).status, 143);
}

TEST(NoDisplay, WindowAskedForFailsUnsetRunsHeadless)
{
    const fs::path dir = testing_support::temp_dir();
    std::ofstream(dir / "keys", std::ios::binary) << "3\r";

    Child c;
    c.start({EDAMARU_BINARY}, environment({"PC98_DISPLAY=window"}), dir, dir / "keys", dir / "out",
            dir / "err");
    EXPECT_EQ(c.wait(), 255);
    const std::string err = slurp(dir / "err");
    EXPECT_EQ(err.rfind("edamaru: no display: ", 0), 0u) << err;
    EXPECT_TRUE(ends_with(err, "\nBGI Error: Graphics not initialized (use 'initgraph')\n"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;

    // Keys from a file run headless whatever the display: give it none to read instead.
    c.start({EDAMARU_BINARY}, environment({}), dir, "/dev/null", dir / "out", dir / "err");
    EXPECT_EQ(c.wait(), 1);
    const std::string headless_err = slurp(dir / "err");
    EXPECT_EQ(headless_err.rfind("edamaru: no display (", 0), 0u) << headless_err;
    EXPECT_TRUE(ends_with(headless_err, "); running headless\nedamaru: end of input\n"))
        << headless_err;
    EXPECT_NE(slurp(dir / "out").find("\xE6\x9E\x9D"), std::string::npos); // the prompt
    fs::remove_all(dir);
}

// An Xauthority entry: family (0 an IPv4 address, 256 this host by name, 65535 any), address,
// display number ("" any), and the cookie.
struct XauthEntry {
    int family;
    std::string address;
    std::string display;
    std::string cookie;
};

struct CookieCase {
    const char* name;
    std::vector<XauthEntry>
        entries;                   // "{host}" is this host's name, "{n}" the display, "{m}" another
    std::vector<std::string> sent; // the cookies the server at 127.0.0.2 may be sent
};

void PrintTo(const CookieCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string ipv4_loopback("\x7F\0\0\x01", 4);
const std::string ipv4_other("\x7F\0\0\x02", 4);

// The table is laid out by hand, one case a row.
// clang-format off
const CookieCase cookie_cases[] = {
    // The local display's cookie (by this host's name or as 127.0.0.1) and other displays' of
    // the server: nothing the X library would not send goes to it.
    {"OnlyOtherDisplaysCookiesAreSentNothing",
     {{256, "{host}", "{n}", "local-by-name-cookie"}, {0, ipv4_loopback, "{n}", "loopback-cookie!"},
      {0, ipv4_other, "{m}", "another-display!"}, {65535, "", "{m}", "wild-another-disp"}},
     {}},
    {"TheServersOwnEntryIsSent",
     {{256, "{host}", "{n}", "local-by-name-cookie"}, {0, ipv4_other, "{n}", "the-servers-own!"}},
     {"the-servers-own!"}},
    {"AnEntryForAnyHostIsSent", {{65535, "", "{n}", "any-host-cookie!"}}, {"any-host-cookie!"}},
};
// clang-format on

class XCookie : public ::testing::TestWithParam<CookieCase> {};

// The start-up look at a TCP display sends the cookie the X library itself would choose for
// that server, and none of another display's: a listener of the test's own at 127.0.0.2
// collects everything every connection sends (the program's look, then SDL's own), and
// closes each connection, so that the program runs headless.
TEST_P(XCookie, ADisplayIsSentOnlyItsOwnCookie)
{
    const CookieCase& c = GetParam();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    int number = 0;
    for (number = 4000 + ::getpid() % 1000; number < 6000; ++number) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
        std::memcpy(&a.sin_addr, ipv4_other.data(), 4);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            break;
        }
    }
    ASSERT_EQ(::listen(listener, 16), 0);
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    const fs::path dir = testing_support::temp_dir();
    {
        std::ofstream x(dir / "Xauthority", std::ios::binary);
        const auto field = [&x](const std::string& f) {
            x.put(static_cast<char>(f.size() >> 8)).put(static_cast<char>(f.size() & 0xFF)) << f;
        };
        for (const XauthEntry& e : c.entries) {
            x.put(static_cast<char>(e.family >> 8)).put(static_cast<char>(e.family & 0xFF));
            field(e.address == "{host}" ? std::string(host) : e.address);
            field(e.display == "{n}"   ? std::to_string(number)
                  : e.display == "{m}" ? std::to_string(number + 1)
                                       : e.display);
            field("MIT-MAGIC-COOKIE-1");
            field(e.cookie);
        }
    }
    std::string received;
    std::atomic<bool> done{false};
    std::thread server([&] {
        while (!done) {
            struct pollfd p = {listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            // What comes within a moment: the connection setup and the requests behind it.
            char buf[4096];
            for (struct pollfd q = {fd, POLLIN, 0}; ::poll(&q, 1, 300) > 0;) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) {
                    break;
                }
                received.append(buf, static_cast<std::size_t>(n));
            }
            ::close(fd);
        }
    });
    Child program;
    program.start({EDAMARU_BINARY},
                  environment({"DISPLAY=127.0.0.2:" + std::to_string(number),
                               "XAUTHORITY=" + (dir / "Xauthority").string()}),
                  dir, "/dev/null", dir / "out", dir / "err");
    const int status = program.wait(20s);
    done = true;
    server.join();
    ::close(listener);
    EXPECT_EQ(status, 1) << slurp(dir / "err");
    EXPECT_NE(received.find("DRI3"), std::string::npos) << "the program's look never came";
    for (const XauthEntry& e : c.entries) {
        const bool may = std::find(c.sent.begin(), c.sent.end(), e.cookie) != c.sent.end();
        EXPECT_EQ(received.find(e.cookie) != std::string::npos, may) << e.cookie;
    }
    if (c.sent.empty()) {
        EXPECT_EQ(received.find("MIT-MAGIC-COOKIE-1"), std::string::npos);
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Window, XCookie, ::testing::ValuesIn(cookie_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
