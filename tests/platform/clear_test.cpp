// clearviewport and graphics start-up clear the screen whatever was drawn before, though they
// skip the fill when nothing was drawn since the last one or since the machine was new:
// in-process, over the real headless backend.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "host/process/settings.h"
#include "platform/graphics.h"
#include "platform/runtime.h"

namespace {

bool screen_is_clear()
{
    const auto& px = platform::runtime.machine.graphics.px;
    return std::all_of(px.begin(), px.end(), [](std::uint8_t c) { return c == 0; });
}

// Runs the steps in a child process (the runtime starts once a process); each step draws,
// then clears, and the screen must be all colour 0. The child's status: 0, or the failed
// step's number.
TEST(Clear, ClearviewportAndGraphicsStartUpClearAfterEveryKindOfDrawing)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        host::Settings s;
        s.display = host::Display::headless;
        platform::start(s);
        int gd = 0;
        int gm = 0;
        registerfarbgidriver(PC98_driver_far);
        initgraph(&gd, &gm, "");
        const auto draw_line = [] {
            setcolor(9);
            line(10, 10, 600, 390);
        };
        const auto draw_text = [] {
            setcolor(14);
            outtextxy(340, 0, "(y-n)");
        };
        const auto draw_many = [] { // past a look at the host
            setcolor(3);
            for (int i = 0; i < 5000; ++i) {
                line(i % 640, 0, 639 - i % 640, 399);
            }
        };
        const auto draw_a_batch = [] { // exactly as many lines as there are between two looks
            setcolor(5);
            for (int i = 0; i < platform::lines_between_looks; ++i) {
                line(0, i % 400, 639, 399 - i % 400);
            }
        };
        const auto nothing = [] {};
        const auto restart_graphics = [&] { // graphics start-up clears as clearviewport does
            closegraph();
            initgraph(&gd, &gm, "");
        };
        const auto a_look_at_the_host = [] { closegraph(); }; // a service, no line drawn
        int step = 0;
        for (const auto& draw : {+nothing, +draw_line, +nothing, +draw_text, +draw_many, +nothing,
                                 +draw_line, +draw_a_batch}) {
            for (const bool by_restart : {false, true}) {
                ++step;
                draw();
                if (by_restart) {
                    restart_graphics();
                } else {
                    clearviewport();
                }
                if (!screen_is_clear()) {
                    std::fflush(nullptr);
                    ::_exit(step);
                }
            }
        }
        // A service between the lines and the clear, and lines after a look with nothing drawn.
        ++step;
        draw_line();
        a_look_at_the_host();
        initgraph(&gd, &gm, "");
        if (!screen_is_clear()) {
            ::_exit(step);
        }
        ++step;
        a_look_at_the_host();
        initgraph(&gd, &gm, "");
        draw_many();
        clearviewport();
        if (!screen_is_clear()) {
            ::_exit(step);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "the screen was not clear after step " << WEXITSTATUS(status);
}

} // namespace
