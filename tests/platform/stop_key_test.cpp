// The STOP key in-process: the program runs in a forked child over a scripted keyboard that
// presses STOP at a chosen moment; the call trace it leaves is checked afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host/backend.h"
#include "host/process/settings.h"
#include "machine/compose.h"
#include "platform/runtime.h"
#include "tests/support/program.h"
#include "tests/support/expected.h"
#include "tests/support/run.h"

namespace {

using testing_support::count_prefixed;
using testing_support::last_lines;
using testing_support::read_lines;

// An entry of `Script::waits` that presses STOP instead of typing.
const std::string stop_press = "<STOP>";

struct Script {
    // STOP at the n-th look at the host from a graphics call (1: registerfarbgidriver,
    // 2: initgraph); 0: never.
    int stop_at_look = 0;
    // STOP after this many lines of drawing, before the next one; -1: never.
    int stop_after_lines = -1;
    // What each wait for a key gets, one entry per wait: keys to type, or `stop_press`.
    // When they run out, the keyboard has no more keys (end of input).
    std::vector<std::string> waits;
    // STOP once more during the first timed wait: the STOP handler's own half-second pause.
    bool stop_in_delay = false;
    // STOP while graphics start-up opens the display, after its look at the host.
    bool stop_in_open_display = false;
};

// Stands in for the keyboard and the STOP key, and hands the screens to the real headless
// backend. It makes the platform look at the host before every line (the look-ahead counter
// set to 1 after each look), so that a look during drawing means "one more line is next".
class Scripted final : public host::Backend {
public:
    Scripted(host::Backend* real, Script script) : real_(real), script_(std::move(script)) {}

    bool open_display(std::string& why) override
    {
        if (script_.stop_in_open_display) {
            machine::press_stop(platform::runtime.machine);
        }
        return real_->open_display(why);
    }

    void pump(machine::Machine& m, int timeout_ms) override
    {
        platform::runtime.drawing.lines_until_service = 1;
        check_screens_unchanged(m);
        if (timeout_ms == 0) {
            ++looks_;
            const bool stop_now = looks_ == script_.stop_at_look ||
                                  (m.graphics.display_on && script_.stop_after_lines >= 0 &&
                                   lines_++ == script_.stop_after_lines);
            if (stop_now) {
                machine::press_stop(m);
            }
        } else if (timeout_ms > 0) {
            if (script_.stop_in_delay && !stopped_in_delay_) {
                stopped_in_delay_ = true;
                machine::press_stop(m);
            }
            ::poll(nullptr, 0, timeout_ms); // a timed wait really waits
        } else if (next_ == script_.waits.size()) {
            requests.keys_closed = true;
        } else if (const std::string& w = script_.waits[next_++]; w == stop_press) {
            compose::frame(m, before_.data());
            compare_ = true;
            machine::press_stop(m);
        } else {
            for (char c : w) {
                keybuf::push(m.keys, static_cast<std::uint8_t>(c));
            }
        }
    }

    void present(machine::Machine& m) override
    {
        hand_feed();
        real_->present(m);
    }

    void waiting(machine::Machine& m) override
    {
        hand_feed();
        real_->waiting(m);
    }

    void close(machine::Machine& m) override
    {
        hand_feed();
        real_->close(m);
    }

private:
    // What the platform fed this backend goes on to the real one, which shows it.
    void hand_feed()
    {
        real_->feed = feed;
        feed = host::Feed{};
    }

    // After a STOP press at a prompt, the next look must find both screens as they were.
    void check_screens_unchanged(const machine::Machine& m)
    {
        if (!compare_) {
            return;
        }
        compare_ = false;
        std::vector<std::uint8_t> after(compose::frame_bytes);
        compose::frame(m, after.data());
        if (after != before_) {
            std::fprintf(stderr, "the STOP key changed the screen\n");
            std::_Exit(99);
        }
    }

    host::Backend* real_;
    Script script_;
    std::size_t next_ = 0;
    int looks_ = 0;
    int lines_ = 0;
    bool compare_ = false;
    bool stopped_in_delay_ = false;
    std::vector<std::uint8_t> before_ = std::vector<std::uint8_t>(compose::frame_bytes);
};

// In the child: starts the runtime headless with a trace, away from the test's terminal.
void start_runtime(const std::string& trace)
{
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    host::Settings s;
    s.display = host::Display::headless;
    s.trace = trace;
    platform::start(s);
}

// In the child: starts the runtime over the script and runs the program, which ends by `exit`.
[[noreturn]] void run_program(const Script& script, const std::string& trace)
{
    start_runtime(trace);
    platform::runtime.backend = new Scripted(platform::runtime.backend, script);
    edamaru_main();
    std::_Exit(98);
}

// Runs the program over `script` in a child, expects it to end with status 1 and returns the
// trace it left.
std::vector<std::string> trace_of_run(const Script& script)
{
    const std::string path = testing_support::temp_dir() + "/trace";
    EXPECT_EXIT(run_program(script, path), ::testing::ExitedWithCode(1), "");
    return read_lines(path);
}

const std::vector<std::string> stop_ending = testing_support::stop_ending();

// The program takes the STOP key over before graphics start-up.
const std::vector<std::string> installation = {"getvect 6", "setvect 6 program"};

class StopWhileDrawingDeathTest : public ::testing::TestWithParam<int> {};

TEST_P(StopWhileDrawingDeathTest, AbandonsTheTreeAndEnds)
{
    const int lines = GetParam();
    const auto t = trace_of_run({.stop_after_lines = lines, .waits = {"15\n"}});
    ASSERT_GE(t.size(), stop_ending.size() + 2);
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 2), installation);
    EXPECT_EQ(count_prefixed(t, "line "), lines); // the order-15 tree has 131068
    EXPECT_EQ(last_lines(t, stop_ending.size()), stop_ending);
}

INSTANTIATE_TEST_SUITE_P(Lines, StopWhileDrawingDeathTest, ::testing::Values(0, 1000, 131067));

// A second STOP while the handler pauses is not taken inside it: the machine does not nest
// interrupt routines, so the handler ends the program once, in its own order.
TEST(StopInsideTheHandlerDeathTest, IsNotNested)
{
    const auto t =
        trace_of_run({.stop_after_lines = 100, .waits = {"15\n"}, .stop_in_delay = true});
    EXPECT_EQ(count_prefixed(t, "stop-key"), 1);
    EXPECT_EQ(count_prefixed(t, "line "), 100);
    EXPECT_EQ(last_lines(t, stop_ending.size()), stop_ending);
}

struct StartupStop {
    const char* name;
    int look;                        // Script::stop_at_look
    bool in_open_display;            // Script::stop_in_open_display
    std::vector<std::string> before; // the calls traced before the STOP takes effect
};

void PrintTo(const StartupStop& s, std::ostream* os)
{
    *os << s.name;
}

class StopDuringStartupDeathTest : public ::testing::TestWithParam<StartupStop> {};

// STOP at registerfarbgidriver's look (1), at initgraph's (2) or after it, while the display
// opens: the program ends the same way, before any prompt.
TEST_P(StopDuringStartupDeathTest, EndsTheProgram)
{
    const StartupStop& s = GetParam();
    const auto t = trace_of_run(
        {.stop_at_look = s.look, .waits = {"15\n"}, .stop_in_open_display = s.in_open_display});
    std::vector<std::string> expected = installation;
    expected.insert(expected.end(), s.before.begin(), s.before.end());
    expected.insert(expected.end(), stop_ending.begin(), stop_ending.end());
    EXPECT_EQ(t, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, StopDuringStartupDeathTest,
    ::testing::Values(StartupStop{"AtRegisterfarbgidriver", 1, false, {}},
                      StartupStop{"AtInitgraph", 2, false, {"registerfarbgidriver"}},
                      StartupStop{
                          "WhileTheDisplayOpens", 0, true, {"registerfarbgidriver", "initgraph"}}),
    [](const auto& info) { return std::string(info.param.name); });

// STOP while the order prompt waits (between two typed keys) and while the replay question
// waits: nothing happens (the scripted keyboard checks that both screens stay as they were),
// the reply keeps its first key, and the session goes on to its ordinary end.
TEST(StopAtPromptsDeathTest, DoesNothing)
{
    const auto t = trace_of_run({.waits = {"1", stop_press, "2\n", stop_press, "n"}});
    const auto first = std::find(t.begin(), t.end(), "stop-key");
    ASSERT_NE(first, t.end());
    EXPECT_EQ(*(first - 1), testing_support::prompt_call);
    EXPECT_EQ(*(first + 1), "gets 3132");
    const auto second = std::find(first + 1, t.end(), "stop-key");
    ASSERT_NE(second, t.end());
    EXPECT_EQ(*(second - 1), "beep");
    EXPECT_EQ(*(second + 1), "getch 110");
    EXPECT_EQ(count_prefixed(t, "stop-key"), 2);
    EXPECT_EQ(count_prefixed(t, "line "), 16380); // the whole order-12 tree
    EXPECT_EQ(count_prefixed(t, "delay"), 0);
    EXPECT_EQ(count_prefixed(t, "setvect"), 5); // the installation and the four at exit
    const auto ending = testing_support::exit_lines(1, {"getch 110", "closegraph"});
    EXPECT_EQ(last_lines(t, ending.size()), ending);
}

// The program's `rewind(stdin)` reaches the console: it drops what the stream holds unread
// (here a byte pushed back), not the keys waiting in the machine's keyboard buffer.
TEST(RewindStdinDeathTest, DropsOnlyWhatTheStreamHolds)
{
    const std::string path = testing_support::temp_dir() + "/trace";
    const auto run = [&] {
        start_runtime(path);
        keybuf::push(platform::runtime.machine.keys, 'a');
        keybuf::push(platform::runtime.machine.keys, 'b');
        const int first = std::fgetc(stdin);
        std::ungetc('z', stdin);
        std::rewind(stdin);
        const int second = std::fgetc(stdin);
        std::exit(first == 'a' && second == 'b' ? 0 : 3);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(count_prefixed(read_lines(path), "rewind stdin"), 1);
}

} // namespace
