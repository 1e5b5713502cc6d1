// Which libraries a headless run maps: none of the window's (SDL, X11, Wayland, sound,
// D-Bus), whether headless was asked for or the display choice ended there, and, its output
// no terminal, none of the terminal pictures' (libsixel, libchafa, GLib); nor libdeflate,
// which only a snapshot needs; nor the shared C++ runtime and its unwinder when the program
// carries its own. Read from the running program's /proc/PID/maps at the order prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

} // namespace
