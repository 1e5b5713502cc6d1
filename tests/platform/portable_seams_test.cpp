// The program linked with the portable C-library seams (the ones any C library takes) behaves
// as the one linked with glibc's: the same calls, console output, exit processing and status.
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>
#include <string>

#include "tests/support/expected.h"
#include "tests/support/run.h"

namespace {

struct Session {
    const char* what;
    std::string keys;
};

TEST(PortableSeams, SessionsMatchTheGlibcBuild)
{
    const Session sessions[] = {
        {"a rejected reply, a tree, yes, a tree, no", "16\n3\ny2\nn"},
        {"end of input at the prompt", "1"},
        {"end of input at the question", "2\n"},
        {"a control key at the question", "1\n\x03"},
    };
    for (const Session& s : sessions) {
        testing_support::Run glibc{.keys = s.keys, .env = {}, .snapshot = true};
        testing_support::Run portable = glibc;
        portable.binary = EDAMARU_PORTABLE_BINARY;
        const auto a = testing_support::run_program(glibc);
        const auto b = testing_support::run_program(portable);
        EXPECT_EQ(b.status, a.status) << s.what;
        EXPECT_EQ(b.trace, a.trace) << s.what;
        EXPECT_EQ(b.out, a.out) << s.what;
        EXPECT_EQ(b.err, a.err) << s.what;
        EXPECT_EQ(testing_support::read_file(b.snapshot), testing_support::read_file(a.snapshot))
            << s.what;
    }
}

// STOP while drawing: the handler's rewinds of standard input and its exit reach the runtime.
TEST(PortableSeams, StopWhileDrawingEndsThroughTheRuntime)
{
    testing_support::Run r{
        .keys = "15\n", .env = {{"PC98_LINE_RATE", "1000"}}, .binary = EDAMARU_PORTABLE_BINARY};
    auto c = testing_support::start_program(r);
    ASSERT_TRUE(testing_support::wait_for_output(c, "15"));
    ::usleep(200 * 1000);
    ::kill(c.pid, SIGINT);
    const auto result = testing_support::finish_program(c);
    EXPECT_EQ(result.status, 1);
    const auto ending = testing_support::stop_ending();
    EXPECT_EQ(testing_support::last_lines(result.trace, ending.size()), ending);
}

} // namespace
