// PC98_RECORD headless: the session as a GIF, decoded back and held against the snapshots,
// timed by the counted clock, whole on every way out.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/files/png.h"
#include "tests/support/gif.h"
#include "tests/support/run.h"

namespace {

using testing_support::read_gif;
using testing_support::run_program;
using testing_support::temp_dir;

std::vector<std::uint8_t> png(const std::string& path)
{
    std::vector<std::uint8_t> rgb;
    int w = 0;
    int h = 0;
    EXPECT_TRUE(host::read_png(path, rgb, w, h)) << path;
    return rgb;
}

// The snapshot at the order prompt, before any key.
std::vector<std::uint8_t> prompt_snapshot()
{
    const testing_support::Result r = run_program({"", {}, true});
    return png(r.snapshot);
}

std::vector<std::string> files_in(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str()); d != nullptr) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(n);
            }
        }
        ::closedir(d);
    }
    return names;
}

// Sessions recorded headless: the first frame is the prompt's snapshot, the last the
// snapshot at the last wait, and the frames last as long as the counted clock says: a second
// for each wait for a key, each line its share of a second at the pace (4000 lines a second
// unless PC98_LINE_RATE says), an order-3 tree being 28 lines.
TEST(Recording, ASessionIsTheScreensItShowedTimedByThePace)
{
    struct Case {
        const char* keys;
        const char* line_rate; // nullptr: unset
        long total_cs;
    };
    const Case cases[] = {
        {"3\nn", nullptr, 201},     // 1 s + 28 lines in 7 ms + 1 s
        {"3\nn", "max", 200},       // flat out: the lines take no time
        {"3\nn", "100", 228},       // 28 lines at 100 a second: 280 ms, without sleeping
        {"3\ny2\nn", nullptr, 401}, // two trees: 28 and 12 lines, four waits
        // Two order-11 trees, 8188 lines each: 2.047 s each, the second from the end of the
        // wait before it (the seconds at the question and at the prompt earn it no time).
        {"11\ny11\nn", nullptr, 809},
    };
    const std::vector<std::uint8_t> prompt = prompt_snapshot();
    for (const Case& c : cases) {
        const std::string gif = temp_dir() + "/session.gif";
        testing_support::Run run{c.keys, {{"PC98_RECORD", gif}}, true};
        if (c.line_rate != nullptr) {
            run.env.emplace_back("PC98_LINE_RATE", c.line_rate);
        }
        const testing_support::Result r = run_program(run);
        EXPECT_EQ(r.status, 1) << c.keys << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.keys;
        const testing_support::Gif g = read_gif(gif);
        ASSERT_TRUE(g.ok) << c.keys << ": " << g.error;
        ASSERT_GE(g.frames.size(), 2u) << c.keys;
        EXPECT_TRUE(g.frames.front().rgb == prompt) << c.keys;
        EXPECT_TRUE(g.frames.back().rgb == png(r.snapshot)) << c.keys;
        EXPECT_EQ(g.total_cs(), c.total_cs) << c.keys;
        for (std::size_t i = 0; i < g.frames.size(); ++i) {
            EXPECT_GE(g.frames[i].delay_cs, 2) << c.keys << ": frame " << i;
        }
        EXPECT_EQ(files_in(gif.substr(0, gif.rfind('/'))), std::vector<std::string>{"session.gif"});
    }
}

// Every way out leaves the recording whole, never a temporary: the end of input, SIGTERM at
// the prompt, SIGHUP at the question (a headless recording does not sleep while it draws:
// the window's tests end one in the middle of a drawing). The last frame is the screen the
// program last waited on, lasting from then to the end.
TEST(Recording, EveryWayOutLeavesAWholeRecording)
{
    struct Case {
        const char* what;
        const char* keys;
        const char* awaited; // in the trace (written out at every wait) before the signal
        int signal;          // 0: none
        int status;
    };
    const Case cases[] = {
        {"end of input at the question", "3\n", nullptr, 0, 1},
        {"SIGTERM at the prompt", "", "cprintf", SIGTERM, 143},
        {"SIGHUP at the question", "3\n", "beep\nbeep\nbeep\n", SIGHUP, 129},
    };
    for (const Case& c : cases) {
        const std::string dir = temp_dir();
        const std::string gif = dir + "/r.gif";
        testing_support::Run run{c.keys, {{"PC98_RECORD", gif}}, true};
        testing_support::Child child = testing_support::start_program(run);
        if (c.signal != 0) {
            for (int i = 0; i < 2000; ++i) {
                if (testing_support::read_file(child.dir + "/trace").find(c.awaited) !=
                    std::string::npos) {
                    break;
                }
                ::usleep(5000);
            }
            ::kill(child.pid, c.signal);
        }
        const testing_support::Result r = testing_support::finish_program(child);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        const testing_support::Gif g = read_gif(gif);
        ASSERT_TRUE(g.ok) << c.what << ": " << g.error;
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"r.gif"}) << c.what;
        ASSERT_GE(g.frames.size(), 1u) << c.what;
        EXPECT_TRUE(g.frames.back().rgb == png(r.snapshot)) << c.what;
        EXPECT_NEAR(g.frames.back().delay_cs, 100, 2) << c.what; // the wait's simulated second
    }
}

// A recording that cannot be made is one line, and the session goes on as without it.
TEST(Recording, AFileThatCannotBeMadeIsOneLineAndTheSessionGoesOn)
{
    const testing_support::Result r =
        run_program({"3\nn", {{"PC98_RECORD", "/nonexistent-dir/r.gif"}}, true});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "edamaru: PC98_RECORD: cannot write '/nonexistent-dir/r.gif': No such file "
                     "or directory; no recording\n");
    EXPECT_FALSE(png(r.snapshot).empty());
}

// giflib is the recorder's module's: a session without a recording maps none of it, one with
// maps it, and a program whose module is not where it looks says so in one line and goes on.
TEST(Recording, GiflibIsLoadedOnlyToRecordAndItsAbsenceIsOneLine)
{
    const std::string dir = temp_dir();
    const std::string gif = dir + "/r.gif";
    for (const bool recording : {false, true}) {
        testing_support::Run run;
        if (recording) {
            run.env = {{"PC98_RECORD", gif}};
        }
        run.terminal = true;
        testing_support::Child child = testing_support::start_program(run);
        ASSERT_TRUE(testing_support::wait_for_output(child, "\xef\xbc\x89")); // ）
        const std::string maps =
            testing_support::read_file("/proc/" + std::to_string(child.pid) + "/maps");
        testing_support::type_keys(child, "1\rn");
        EXPECT_EQ(testing_support::finish_program(child).status, 1);
        EXPECT_EQ(maps.find("libgif") != std::string::npos, recording) << maps;
        EXPECT_EQ(maps.find("edamaru-gif.so") != std::string::npos, recording) << maps;
    }
    EXPECT_FALSE(read_gif(gif).frames.empty());

    const std::string bin = dir + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    const std::string copy = bin + "/edamaru";
    ASSERT_EQ(std::system(("cp " + std::string(EDAMARU_BINARY) + " " + copy).c_str()), 0);
    testing_support::Run run{"3\nn", {{"PC98_RECORD", dir + "/none.gif"}}, true};
    run.binary = copy;
    const testing_support::Result r = run_program(run);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "edamaru: PC98_RECORD: cannot write '" + dir +
                         "/none.gif': no GIF recording module: " + bin +
                         "/../lib/edamaru/edamaru-gif.so: cannot open shared object file: No "
                         "such file or directory; no recording\n");
    EXPECT_FALSE(png(r.snapshot).empty());
    EXPECT_EQ(files_in(dir).size(), 2u) << "r.gif and bin: nothing of none.gif";
}

} // namespace
