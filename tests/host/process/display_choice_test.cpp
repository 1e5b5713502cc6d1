// The automatic display choice by what standard input is, and empty settings counting as unset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/process/display_choice.h"
#include "host/process/settings.h"
#include "tests/support/run.h"
#include "tests/support/settings.h"

namespace {

using host::Display;

// One kind of standard input, opened for the case and closed after it.
struct Input {
    const char* what;
    Display automatic; // what `automatic` resolves to
};

// Opens the descriptor a case is about; `keep` holds the other ends open meanwhile.
int open_input(const std::string& what, const std::string& dir, std::vector<int>& keep)
{
    int fds[2] = {-1, -1};
    if (what == "pipe") {
        EXPECT_EQ(::pipe(fds), 0);
        keep.push_back(fds[1]);
        return fds[0];
    }
    if (what == "fifo") {
        const std::string path = dir + "/keys.fifo";
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return ::open(path.c_str(), O_RDWR); // read-write: does not wait for a writer
    }
    if (what == "socket") {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        keep.push_back(fds[1]);
        return fds[0];
    }
    if (what == "regular file") {
        const std::string path = dir + "/keys.txt";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        EXPECT_EQ(::write(fd, "7\nn", 3), 3);
        return fd;
    }
    if (what == "empty regular file") {
        const std::string path = dir + "/empty.txt";
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    }
    if (what == "/dev/null") {
        return ::open("/dev/null", O_RDONLY);
    }
    if (what == "terminal") {
        int master = -1;
        int slave = -1;
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        keep.push_back(master);
        return slave;
    }
    if (what == "closed") {
        const int fd = ::open("/dev/null", O_RDONLY);
        ::close(fd);
        return fd; // no longer open
    }
    ADD_FAILURE() << "no such input: " << what;
    return -1;
}

TEST(DisplayChoice, PipedOrRedirectedKeysRunHeadlessAnythingElseKeepsTheWindow)
{
    const Input inputs[] = {
        {"pipe", Display::headless},
        {"fifo", Display::headless},
        {"socket", Display::headless},
        {"regular file", Display::headless},
        {"empty regular file", Display::headless},
        {"/dev/null", Display::automatic},
        {"terminal", Display::automatic},
        {"closed", Display::automatic},
    };
    const std::string dir = testing_support::temp_dir();
    for (const Input& in : inputs) {
        std::vector<int> keep;
        const int fd = open_input(in.what, dir, keep);
        EXPECT_EQ(host::resolve_display(Display::automatic, fd), in.automatic) << in.what;
        // What is asked for outright stays as asked, whatever standard input is.
        EXPECT_EQ(host::resolve_display(Display::window, fd), Display::window) << in.what;
        EXPECT_EQ(host::resolve_display(Display::headless, fd), Display::headless) << in.what;
        if (std::string(in.what) != "closed") {
            ::close(fd);
        }
        for (const int k : keep) {
            ::close(k);
        }
    }
}

std::map<std::string, std::string> vars;

const char* lookup(const char* name)
{
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
}

using testing_support::setting_names;

TEST(EmptySettings, AnEmptyValueIsTheSameAsNone)
{
    ASSERT_GE(setting_names().size(), 7u);
    const host::Settings defaults;
    for (const std::string& name : setting_names()) {
        vars = {{name, ""}};
        host::Settings s;
        std::string error;
        EXPECT_TRUE(host::parse_settings(lookup, s, error)) << name << ": " << error;
        EXPECT_EQ(error, "") << name;
        EXPECT_EQ(s.display, defaults.display) << name;
        EXPECT_EQ(s.colours, defaults.colours) << name;
        EXPECT_EQ(s.snapshot, defaults.snapshot) << name;
        EXPECT_EQ(s.trace, defaults.trace) << name;
        EXPECT_EQ(s.line_rate, defaults.line_rate) << name;
        EXPECT_EQ(s.scale, defaults.scale) << name;
        EXPECT_EQ(s.mute, defaults.mute) << name;
    }
    // An empty value does not hide a bad one beside it.
    vars = {{"PC98_SNAPSHOT", ""}, {"PC98_COLORS", "256"}};
    host::Settings s;
    std::string error;
    EXPECT_FALSE(host::parse_settings(lookup, s, error));
    EXPECT_EQ(error, "edamaru: PC98_COLORS: bad value '256' (expected 16 or 8)");
    vars.clear();
}

// The real binary with every setting empty runs as with none: headless here, since the keys
// come from a pipe.
TEST(EmptySettings, TheProgramRunsWithEverySettingEmpty)
{
    testing_support::Run run{"3\rn", {}, false};
    for (const std::string& name : setting_names()) {
        if (name != "PC98_TRACE") { // the run's own trace is how the test watches it
            run.env.emplace_back(name, "");
        }
    }
    const testing_support::Result r = testing_support::run_program(run);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testing_support::count_prefixed(r.trace, "line "), 28);
}

} // namespace
