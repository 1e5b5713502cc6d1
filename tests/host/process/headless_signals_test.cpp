// Signals to the real program running headless: SIGINT is the STOP key, SIGTERM and SIGHUP end
// it cleanly. Keys are typed while it runs; the mirrored text screen tells when it is ready.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/expected.h"
#include "tests/support/run.h"

namespace {

using namespace testing_support;

// An order-15 drawing at 2000 lines a second (a minute's worth), under way once the reply's line
// end reaches the screen: the drawing's first look at the host shows it.
Child start_paced_drawing()
{
    Child c = start_program({"", {{"PC98_LINE_RATE", "2000"}}, false});
    EXPECT_TRUE(wait_for_output(c, prompt_end));
    type_keys(c, "15\n");
    EXPECT_TRUE(wait_for_output(c, prompt_end + "15\n"));
    return c;
}

TEST(HeadlessSignals, InterruptStopsAPacedDrawing)
{
    Child c = start_paced_drawing();
    ::kill(c.pid, SIGINT);
    const Result r = finish_program(c);
    EXPECT_EQ(r.status, 1);

    const long lines = count_prefixed(r.trace, "line ");
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines, 131068);
    // The graphics go off, then the half-second pause between the two rewinds, then the end.
    const auto ending = stop_ending();
    EXPECT_EQ(last_lines(r.trace, ending.size()), ending);
}

// An order-10 tree drawn flat out is one batch of lines, with no look at the host in it: the
// interrupt comes in its middle (the trace a one-page FIFO, so the program waits in the trace
// write of its first full block, some 2,900 lines in), and the next line takes it.
TEST(HeadlessSignals, InterruptBetweenTwoLooksStopsAFlatOutDrawing)
{
    testing_support::Run run{"10\nn", {}, false};
    run.trace_pipe = true;
    Child c = start_program(run);
    ASSERT_TRUE(read_trace(c, "\nline "));
    ::kill(c.pid, SIGINT);
    EXPECT_TRUE(read_trace(c, ""));
    const Result r = finish_program(c);
    EXPECT_EQ(r.status, 1);

    const long lines = count_prefixed(r.trace, "line ");
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines, 4092);                         // the whole order-10 tree
    EXPECT_EQ(count_prefixed(r.trace, "getch"), 0); // no question asked
    const auto ending = stop_ending();
    EXPECT_EQ(last_lines(r.trace, ending.size()), ending);
}

TEST(HeadlessSignals, InterruptAtThePromptDoesNothing)
{
    Child c = start_program({"1", {}, false});
    ASSERT_TRUE(wait_for_output(c, prompt_end + "1"));
    ::kill(c.pid, SIGINT);
    type_keys(c, "2\nn");
    const Result r = finish_program(c);
    EXPECT_EQ(r.status, 1);

    const auto stop = std::find(r.trace.begin(), r.trace.end(), "stop-key");
    ASSERT_NE(stop, r.trace.end());
    EXPECT_EQ(*(stop - 1), prompt_call);
    EXPECT_EQ(*(stop + 1), "gets 3132"); // the key typed before STOP is still in the reply
    EXPECT_EQ(count_prefixed(r.trace, "line "), 16380); // the whole order-12 tree
    const auto ending = exit_lines(1, {"getch 110", "closegraph"});
    EXPECT_EQ(last_lines(r.trace, ending.size()), ending);
}

struct Ending {
    const char* name;
    int signal;
    bool drawing; // during a paced drawing, or while the prompt waits
};

void PrintTo(const Ending& e, std::ostream* os)
{
    *os << e.name;
}

class HeadlessEndingSignals : public ::testing::TestWithParam<Ending> {};

TEST_P(HeadlessEndingSignals, EndCleanlyWithTheSignalsStatus)
{
    const Ending e = GetParam();
    Child c = e.drawing ? start_paced_drawing() : start_program({"", {}, false});
    ASSERT_TRUE(wait_for_output(c, prompt_end));
    ::kill(c.pid, e.signal);
    const Result r = finish_program(c);
    EXPECT_EQ(r.status, 128 + e.signal);

    const auto ending = exit_lines(128 + e.signal);
    ASSERT_GT(r.trace.size(), ending.size());
    EXPECT_EQ(last_lines(r.trace, ending.size()), ending);
    if (e.drawing) {
        EXPECT_GT(count_prefixed(r.trace, "line "), 0);
        EXPECT_LT(count_prefixed(r.trace, "line "), 131068);
    } else {
        EXPECT_EQ(r.trace[r.trace.size() - ending.size() - 1], prompt_call);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessEndingSignals,
                         ::testing::Values(Ending{"TermWhileDrawing", SIGTERM, true},
                                           Ending{"TermWhileWaiting", SIGTERM, false},
                                           Ending{"HangupWhileDrawing", SIGHUP, true},
                                           Ending{"HangupWhileWaiting", SIGHUP, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
