// The console device in-process: long output reaches the host's mirror whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/graphics.h"
#include "platform/runtime.h"
#include "tests/support/run.h"

namespace {

// Output much longer than the echo buffer between two waits: every full-width character must
// reach the mirror as itself, none torn apart at the buffer's edge.
TEST(ConsoleDeathTest, LongOutputIsMirroredWithoutTornCharacters)
{
    const std::string out = testing_support::temp_dir() + "/out";
    std::string text;
    for (int i = 0; i < 700; ++i) {
        text += "\x82\x50"; // a full-width 1
    }
    EXPECT_EXIT(
        {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            host::Settings s;
            s.display = host::Display::headless;
            platform::start(s);
            registerfarbgidriver(PC98_driver_far);
            int gd = 0;
            int gm = 0;
            initgraph(&gd, &gm, "");
            std::printf("%s", text.c_str());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::string expected;
    for (int i = 0; i < 700; ++i) {
        expected += "１";
    }
    EXPECT_EQ(testing_support::read_file(out), expected + "\n");
}

} // namespace
