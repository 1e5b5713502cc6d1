// The drawing's pace across waits, read from the machine's clock: the program runs in-process
// in a forked child over a scripted keyboard that changes the pace at the waits, as the
// window's keys do, with the clock simulated as in a headless recording.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "host/backend.h"
#include "host/process/settings.h"
#include "platform/runtime.h"
#include "tests/support/program.h"
#include "tests/support/run.h"

namespace {

// What one wait for a key gets: the keys, and the pace the host sets with them (as F10 or
// the pace keys set it at the question, before the reply).
struct Wait {
    std::string keys;
    long rate;
};

// Types the waits' keys, sets their pace, and notes the machine's clock where each wait
// begins and where its keys come; when the keys run out, the keyboard has no more.
class Paced final : public host::Backend {
public:
    host::Backend* replaced = nullptr; // the backend start-up chose, kept alive
    Paced(long rate, std::vector<Wait> waits) : waits_(std::move(waits))
    {
        requests.line_rate = rate;
    }

    bool open_display(std::string&) override
    {
        return true;
    }

    void pump(machine::Machine& m, int timeout_ms) override
    {
        if (timeout_ms >= 0) {
            return;
        }
        if (next_ == waits_.size()) {
            requests.keys_closed = true;
            return;
        }
        const Wait& w = waits_[next_++];
        requests.line_rate = w.rate;
        for (char c : w.keys) {
            keybuf::push(m.keys, static_cast<std::uint8_t>(c));
        }
        keyed_us.push_back(platform::runtime.clock.us);
    }

    void present(machine::Machine& m) override
    {
        feed = host::Feed{};
        m.beeps = 0;
        machine::take_changed(m);
    }

    void waiting(machine::Machine& m) override
    {
        present(m);
        waited_us.push_back(platform::runtime.clock.us);
    }

    void close(machine::Machine& m) override
    {
        present(m);
    }

    std::vector<std::int64_t> waited_us; // the clock where each wait for a key began
    std::vector<std::int64_t> keyed_us;  // the clock where each wait's keys came

private:
    std::vector<Wait> waits_;
    std::size_t next_ = 0;
};

Paced* the_backend = nullptr;

// At exit, in the child: how long each drawing took by the machine's clock (from the keys of
// a prompt to the wait that follows it, the question), in microseconds, one a line.
std::string durations_path;

void write_durations()
{
    std::ofstream out(durations_path);
    const Paced& b = *the_backend;
    for (std::size_t i = 0; i + 1 < b.waited_us.size() && i < b.keyed_us.size(); i += 2) {
        out << b.waited_us[i + 1] - b.keyed_us[i] << '\n';
    }
}

// In the child: starts the runtime over the script with a simulated clock, runs the program,
// which ends by `exit`, and leaves the drawings' durations in `durations_path`.
[[noreturn]] void run_program(long rate, const std::vector<Wait>& waits)
{
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    host::Settings s;
    s.display = host::Display::headless;
    platform::start(s);
    platform::runtime.clock.simulated = true;
    the_backend = new Paced(rate, waits);
    // The backend start-up chose stays alive to the end, as the runtime's own does: replaced,
    // it is still held (the sanitizers' leak check would count it lost).
    the_backend->replaced = platform::runtime.backend;
    platform::runtime.backend = the_backend;
    std::atexit(write_durations);
    edamaru_main();
    std::_Exit(98);
}

struct Case {
    const char* name;
    long rate;               // the pace at start-up
    std::vector<Wait> waits; // two drawings: the first tree, the question, the second tree
    long second_ms;          // how long the second tree takes by the machine's clock
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class PaceDeathTest : public ::testing::TestWithParam<Case> {};

// The second tree, an order-11 one of 8188 lines, is drawn at the pace in force when it starts,
// from when it starts, whatever came before it: a second at the question (which earns it no
// time), a first tree drawn flat out, a pace changed at the question.
TEST_P(PaceDeathTest, TheDrawingAfterAWaitIsPacedFromWhenItResumes)
{
    const Case& c = GetParam();
    durations_path = testing_support::temp_dir() + "/durations";
    EXPECT_EXIT(run_program(c.rate, c.waits), ::testing::ExitedWithCode(1), "");
    const auto lines = testing_support::read_lines(durations_path);
    ASSERT_EQ(lines.size(), 2u);
    // Within a batch of lines (a hundredth of a second at the pace).
    EXPECT_NEAR(std::stol(lines[1]) / 1000.0, static_cast<double>(c.second_ms), 10.0);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, PaceDeathTest,
    ::testing::Values(
        Case{"AtARate", 4000, {{"11\n", 4000}, {"y", 4000}, {"11\n", 4000}, {"n", 4000}}, 2047},
        Case{"AtARateAfterFlatOut", 0, {{"9\n", 0}, {"y", 4000}, {"11\n", 4000}, {"n", 0}}, 2047},
        Case{"AtAnotherRate", 4000, {{"9\n", 4000}, {"y", 8000}, {"11\n", 8000}, {"n", 0}}, 1024},
        Case{"FlatOutAfterARate", 4000, {{"9\n", 4000}, {"y", 0}, {"11\n", 0}, {"n", 0}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
