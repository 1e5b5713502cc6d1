// Which libraries a headless run maps: none of the window's (SDL, X11, Wayland, sound,
// D-Bus), whether headless was asked for or the display choice ended there, and, its output
// no terminal, none of the terminal pictures' (libsixel, libchafa, GLib); nor libdeflate,
// which only a snapshot needs; nor the shared C++ runtime and its unwinder when the program
// carries its own. Read from the running program's /proc/PID/maps at the order prompt. A
// module damaged or foreign is one line, and the session goes on as without it, none of its
// libraries mapped; so is a libdeflate that cannot be loaded when the first PNG is written.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/files/png.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

// An X display number with no server behind it on this machine.
std::string absent_display()
{
    for (int n = 900;; ++n) {
        const std::string number = std::to_string(n);
        if (!fs::exists(std::string("/tmp/.X11-unix/X").append(number))) {
            return std::string(":").append(number);
        }
    }
}

TEST(Libraries, AHeadlessRunMapsNoneOfTheWindowsLibraries)
{
    const std::string absent = absent_display();
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> env;
        const char* err; // standard error at the end
    } cases[] = {
        {"headless asked for, with a display set",
         {{"PC98_DISPLAY", "headless"}, {"DISPLAY", absent}},
         ""},
        {"no display at all",
         {{"PC98_DISPLAY", "auto"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
         "edamaru: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); running headless\n"},
        {"a display that is not there",
         {{"PC98_DISPLAY", "auto"}, {"DISPLAY", absent}, {"WAYLAND_DISPLAY", ""}},
         nullptr},
    };
    // The window's, and the terminal pictures' (standard output is no terminal here).
    const char* window_libraries[] = {"edamaru-window",   "libSDL2",   "libX11",   "libxcb",
                                      "libwayland",       "libasound", "libpulse", "libdbus",
                                      "edamaru-terminal", "libsixel",  "libchafa", "libglib"};
    for (const auto& c : cases) {
        // Keys from a terminal, so that the display is chosen as for a user at a desktop.
        testing_support::Run run;
        run.env = c.env;
        run.terminal = true;
        testing_support::Child child = testing_support::start_program(run);
        ASSERT_TRUE(testing_support::wait_for_output(child, "\xef\xbc\x89")) << c.what; // ）
        const std::string maps =
            testing_support::read_file("/proc/" + std::to_string(child.pid) + "/maps");
        testing_support::type_keys(child, "1\rn");
        const auto r = testing_support::finish_program(child);
        EXPECT_EQ(r.status, 1) << c.what;
        ASSERT_NE(maps.find("libc.so"), std::string::npos) << c.what << ": " << maps;
        for (const char* lib : window_libraries) {
            EXPECT_EQ(maps.find(lib), std::string::npos) << c.what << ": " << lib;
        }
        // PNG's compressor, loaded when the first snapshot is written (none here).
        EXPECT_EQ(maps.find("libdeflate"), std::string::npos) << c.what;
#ifdef EDAMARU_STATIC_CXX
        EXPECT_EQ(maps.find("libstdc++"), std::string::npos) << c.what;
        EXPECT_EQ(maps.find("libgcc_s"), std::string::npos) << c.what;
#endif
        if (c.err != nullptr) {
            EXPECT_EQ(r.err, c.err) << c.what;
        } else {
            EXPECT_EQ(r.err, "edamaru: no display (cannot open the X display '" + absent +
                                 "'); running headless\n")
                << c.what;
        }
    }
}

// A module of the program's damaged or foreign: truncated to `percent` of its size, or (0) the
// tests' own module with the module's entry name and a table of another shape.
struct Damage {
    const char* module; // "gif", "terminal", "window"
    int percent;
};

// A row prints as what it damages, in the test's listing as in its failures.
void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.module
        << (d.percent == 0 ? " foreign" : " truncated to " + std::to_string(d.percent) + " %");
}

std::string damage_name(const testing::TestParamInfo<Damage>& info)
{
    const std::string damage = info.param.percent == 0
                                   ? std::string("Foreign")
                                   : "TruncatedTo" + std::to_string(info.param.percent) + "Percent";
    std::string module = info.param.module;
    module[0] = static_cast<char>(module[0] - 'a' + 'A');
    return module + damage;
}

// A listener on the abstract socket of an X display, where the window's probe looks: a display
// that may be there, so that the window module is loaded. Closed when the test ends.
struct FakeDisplay {
    int fd = -1;
    std::string name;
    FakeDisplay()
    {
        for (int n = 950; n < 1050 && fd < 0; ++n) {
            sockaddr_un a = {};
            a.sun_family = AF_UNIX;
            const std::string path = std::string("/tmp/.X11-unix/X").append(std::to_string(n));
            std::memcpy(a.sun_path + 1, path.data(), path.size());
            const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const auto len =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (::bind(s, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(s, 4) == 0) {
                fd = s;
                name = std::string(":").append(std::to_string(n));
            } else {
                ::close(s);
            }
        }
    }
    ~FakeDisplay()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

class DamagedModule : public testing::TestWithParam<Damage> {};

TEST_P(DamagedModule, IsOneLineAndTheSessionGoesOnAsWithoutIt)
{
    const Damage d = GetParam();
    const std::string module = std::string("edamaru-") + d.module + ".so";
    const std::string dir = testing_support::temp_dir();
    const std::string bin = dir + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    const std::string copy = bin + "/edamaru";
    ASSERT_EQ(std::system(("cp " + std::string(EDAMARU_BINARY) + " " + copy).c_str()), 0);
    // Beside the program, where it looks first.
    const std::string built = fs::path(EDAMARU_BINARY).parent_path() / module;
    if (!fs::exists(built)) {
        GTEST_SKIP() << "this build made no " << module;
    }
    const std::string bytes =
        testing_support::read_file(d.percent == 0 ? EDAMARU_FOREIGN_MODULE : built.c_str());
    ASSERT_FALSE(bytes.empty()) << built;
    const std::size_t size =
        d.percent == 0 ? bytes.size() : bytes.size() * static_cast<std::size_t>(d.percent) / 100;
    {
        std::FILE* f = std::fopen((bin + "/" + module).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, size, f), size);
        std::fclose(f);
    }
    const std::string what = d.module == std::string("gif")        ? "GIF recording"
                             : d.module == std::string("terminal") ? "terminal picture"
                                                                   : "window";
    std::string why = "no ";
    why += what;
    why += " module: ";
    why += bin;
    why += "/";
    why += module;
    why += ": not the module this program was built with (damaged, or of another build)";
    FakeDisplay display;
    ASSERT_GE(display.fd, 0);
    testing_support::Run run;
    run.binary = copy;
    run.terminal = true;
    std::string line;
    const char* libraries[] = {"libgif", "libsixel", "libchafa", "libSDL2", "libX11"};
    if (d.module == std::string("gif")) {
        run.env = {{"PC98_RECORD", dir + "/r.gif"}};
        line =
            "edamaru: PC98_RECORD: cannot write '" + dir + "/r.gif': " + why + "; no recording\n";
    } else if (d.module == std::string("terminal")) {
        run.env = {{"PC98_TERMINAL", "symbols"}};
        run.screen = true; // standard error the terminal too
        line = "edamaru: no terminal pictures (" + why + "); the text only\r\n";
    } else {
        run.env = {{"PC98_DISPLAY", "auto"}, {"DISPLAY", display.name}, {"WAYLAND_DISPLAY", ""}};
        line = "edamaru: no display (" + why + "); running headless\n";
    }
    // The child is always finished (a crashed one at once), whatever it showed.
    testing_support::Child child = testing_support::start_program(run);
    const bool prompted = testing_support::wait_for_output(child, "\xef\xbc\x89"); // ）
    const std::string maps =
        testing_support::read_file("/proc/" + std::to_string(child.pid) + "/maps");
    bool asked = false;
    if (prompted) {
        testing_support::type_keys(child, "1\r");
        asked = testing_support::wait_for_output(child, "(y-n)");
        testing_support::type_keys(child, "n");
    }
    const testing_support::Result r = testing_support::finish_program(child);
    EXPECT_TRUE(prompted && asked) << "the session did not go on";
    EXPECT_EQ(r.killed_by, 0) << strsignal(r.killed_by);
    EXPECT_EQ(r.status, 1);
    if (run.screen) {
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    } else {
        EXPECT_EQ(r.err, line);
    }
    for (const char* lib : libraries) {
        EXPECT_EQ(maps.find(lib), std::string::npos) << lib;
    }
    EXPECT_EQ(maps.find(module), std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "/r.gif"));
}

TEST(Libraries, LibdeflateIsLoadedForTheFirstPngAndOneThatCannotBeIsOneLine)
{
    // A session with a snapshot: written as always, through the system's libdeflate.
    const std::string keys = "2\nn";
    const testing_support::Result normal = testing_support::run_program({keys, {}, true});
    ASSERT_EQ(normal.status, 1);
    EXPECT_EQ(normal.err, "");
    std::vector<std::uint8_t> rgb;
    int w = 0;
    int h = 0;
    EXPECT_TRUE(host::read_png(normal.snapshot, rgb, w, h));
    EXPECT_EQ(w, 640);
    // A libdeflate.so.0 found first that is no library: the snapshot's one line names it, no
    // PNG is made, and the session goes on as with none.
    const std::string dir = testing_support::temp_dir();
    std::ofstream(dir + "/libdeflate.so.0") << "not a library\n";
    const testing_support::Result r =
        testing_support::run_program({keys, {{"LD_LIBRARY_PATH", dir}}, true});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, normal.out);
    EXPECT_EQ(r.trace, normal.trace);
    EXPECT_EQ(r.err.rfind("edamaru: PC98_SNAPSHOT: cannot write '" + r.snapshot + "': " + dir +
                              "/libdeflate.so.0: ",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("; no more snapshots\n"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(r.snapshot));
}

INSTANTIATE_TEST_SUITE_P(Modules, DamagedModule,
                         testing::Values(Damage{"gif", 5}, Damage{"gif", 25}, Damage{"gif", 50},
                                         Damage{"gif", 75}, Damage{"gif", 0}, Damage{"terminal", 5},
                                         Damage{"terminal", 25}, Damage{"terminal", 50},
                                         Damage{"terminal", 75}, Damage{"terminal", 0},
                                         Damage{"window", 5}, Damage{"window", 25},
                                         Damage{"window", 50}, Damage{"window", 75},
                                         Damage{"window", 0}),
                         damage_name);

} // namespace
