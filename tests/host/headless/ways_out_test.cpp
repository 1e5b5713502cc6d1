// Every way out of the program, at process level: the exit status, the terminal's modes, the
// trace's last lines, the snapshot file and what is left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "host/files/png.h"
#include "machine/keybuf.h"
#include "tests/support/expected.h"
#include "tests/support/run.h"

namespace {

using namespace testing_support;

// The end of the prompt line as the headless mirror shows it: "（１５以下）" in UTF-8.

// What happens to the running program, and when.
enum class Act {
    none,
    type_at_question,
    ctrl_c_while_drawing,
    signal_while_drawing,
    signal_at_prompt,
    signal_at_question,
    // While the terminal on standard output is asked what it can show (it never answers).
    signal_while_asking,
};

struct WayOut {
    const char* name;
    bool terminal;    // standard input a pseudo-terminal (else a pipe, closed at the end)
    std::string keys; // typed once the prompt shows (at once for a pipe)
    Act act;
    int signal; // for the signal acts
    std::vector<std::pair<std::string, std::string>> env;
    int status;
    std::vector<std::string> ending; // the trace's last lines; empty: no trace at all
    Out out = Out::file;
    bool trace_fifo = false; // the trace a FIFO whose reader sleeps (Run::trace_fifo)
    // The signal whose own action ends it (the trace then ends with the prompt's call, written
    // out at the wait); 0: the exit processing does.
    int killed_by = 0;
    // Standard output and standard error a terminal (the keys still from a pipe), asked at
    // start-up what it can show.
    bool asked = false;
    std::vector<int> ignored = {}; // signals the program is started with ignored
    Out err = Out::file;
    std::vector<std::string> command = {}; // another command line than the program's own
};

void PrintTo(const WayOut& w, std::ostream* os)
{
    *os << w.name;
}

// An order-15 tree at 2000 lines a second takes a minute: the drawing is surely under way.
const std::pair<std::string, std::string> paced = {"PC98_LINE_RATE", "2000"};

// The table is laid out by hand, one case a row.
// clang-format off
const WayOut ways_out[] = {
    {"NAtTheQuestion", true, "1\n", Act::type_at_question, 0, {}, 1,
     exit_lines(1, {"getch 110", "closegraph"})},
    {"StopWhileDrawing", true, "15\n", Act::ctrl_c_while_drawing, 0, {paced}, 1,
     stop_ending()},
    {"EndOfInputAtThePrompt", false, "", Act::none, 0, {}, 1, exit_lines(1, {"gets eof"})},
    {"EndOfInputAtTheQuestion", false, "1\n", Act::none, 0, {}, 1, exit_lines(1, {"beep"})},
    {"TermWhileDrawing", true, "15\n", Act::signal_while_drawing, SIGTERM, {paced}, 143,
     exit_lines(143)},
    {"TermAtThePrompt", true, "", Act::signal_at_prompt, SIGTERM, {}, 143, exit_lines(143)},
    {"TermAtTheQuestion", true, "1\n", Act::signal_at_question, SIGTERM, {}, 143,
     exit_lines(143, {"beep"})},
    {"HangupWhileDrawing", true, "15\n", Act::signal_while_drawing, SIGHUP, {paced}, 129,
     exit_lines(129)},
    {"HangupAtThePrompt", true, "", Act::signal_at_prompt, SIGHUP, {}, 129, exit_lines(129)},
    {"HangupAtTheQuestion", true, "1\n", Act::signal_at_question, SIGHUP, {}, 129,
     exit_lines(129, {"beep"})},
    {"BadSetting", true, "", Act::none, 0, {{"PC98_COLORS", "256"}}, 2, {}},
    // A reader that sleeps, on standard output or on the trace, does not make the program
    // deaf: the mirror is dropped, the trace's reader waited for a little, then no more.
    {"TermWhileStandardOutputIsStuck", false, "", Act::signal_at_prompt, SIGTERM, {}, 143,
     exit_lines(143), Out::stuck_pipe},
    {"HangupWhileStandardOutputIsStuck", false, "", Act::signal_at_prompt, SIGHUP, {}, 129,
     exit_lines(129), Out::stuck_pipe},
    {"StopAtThePromptWhileStandardOutputIsStuck", false, "", Act::signal_at_prompt, SIGINT, {},
     1, exit_lines(1, {"stop-key", "gets eof"}), Out::stuck_pipe},
    {"TermWhileTheTracesReaderSleeps", false, "", Act::signal_at_prompt, SIGTERM, {}, 143, {},
     Out::file, true},
    // Any other signal that ends a program has its own way (status, core), and the terminal
    // gets its modes back; the trace holds what was written at the last wait.
    {"QuitAtThePrompt", true, "", Act::signal_at_prompt, SIGQUIT, {}, 128 + SIGQUIT,
     {}, Out::file, false, SIGQUIT},
    {"User1AtThePrompt", true, "", Act::signal_at_prompt, SIGUSR1, {}, 128 + SIGUSR1,
     {}, Out::file, false, SIGUSR1},
    {"AlarmAtThePrompt", true, "", Act::signal_at_prompt, SIGALRM, {}, 128 + SIGALRM,
     {}, Out::file, false, SIGALRM},
    {"CpuLimitAtThePrompt", true, "", Act::signal_at_prompt, SIGXCPU, {}, 128 + SIGXCPU,
     {}, Out::file, false, SIGXCPU},
    {"AbortAtThePrompt", true, "", Act::signal_at_prompt, SIGABRT, {}, 128 + SIGABRT,
     {}, Out::file, false, SIGABRT},
    // Under AddressSanitizer its own handler would take SIGSEGV and report it.
    {"SegmentationFaultAtThePrompt", true, "", Act::signal_at_prompt, SIGSEGV,
     {{"ASAN_OPTIONS", "handle_segv=0"}}, 128 + SIGSEGV, {}, Out::file, false,
     SIGSEGV},
    {"RealTimeSignalAtThePrompt", true, "", Act::signal_at_prompt, SIGRTMIN + 3, {},
     128 + SIGRTMIN + 3, {}, Out::file, false, SIGRTMIN + 3},
    // The terminal on standard output, asked with its echo off, gets its modes back whichever
    // descriptor they were changed on (SSH_TTY: the longer wait for a remote terminal).
    {"QuitWhileTheTerminalIsAsked", false, "", Act::signal_while_asking, SIGQUIT,
     {{"SSH_TTY", "/dev/pts/0"}}, 128 + SIGQUIT, {}, Out::file, false, SIGQUIT, true},
    {"User1WhileTheTerminalIsAsked", false, "", Act::signal_while_asking, SIGUSR1,
     {{"SSH_TTY", "/dev/pts/0"}}, 128 + SIGUSR1, {}, Out::file, false, SIGUSR1, true},
    {"AlarmWhileTheTerminalIsAsked", false, "", Act::signal_while_asking, SIGALRM,
     {{"SSH_TTY", "/dev/pts/0"}}, 128 + SIGALRM, {}, Out::file, false, SIGALRM, true},
    // A signal the program was started with ignored stays ignored: nohup's SIGHUP, the
    // SIGINT and SIGTERM of a background job started so. The session goes on to its end.
    {"HangupUnderNohupAtThePrompt", false, "", Act::signal_at_prompt, SIGHUP, {}, 1,
     exit_lines(1, {"gets eof"}), Out::file, false, 0, false, {SIGHUP}},
    {"InterruptIgnoredAtStartAtThePrompt", false, "", Act::signal_at_prompt, SIGINT, {}, 1,
     exit_lines(1, {"gets eof"}), Out::file, false, 0, false, {SIGINT}},
    {"TermIgnoredAtStartAtThePrompt", false, "", Act::signal_at_prompt, SIGTERM, {}, 1,
     exit_lines(1, {"gets eof"}), Out::file, false, 0, false, {SIGTERM}},
    // A refusal's status stays 2 when nobody reads standard error any more.
    {"BadSettingIntoAClosedStandardError", false, "", Act::none, 0, {{"PC98_COLORS", "256"}}, 2,
     {}, Out::file, false, 0, false, {}, Out::broken_pipe},
    {"BadArgumentIntoAClosedStandardError", false, "", Act::none, 0, {}, 2, {}, Out::file, false,
     0, false, {}, Out::broken_pipe, {EDAMARU_BINARY, "--colour"}},
    // Killed outright while a recording is written: nothing of it is left behind.
    {"KilledAtThePromptWhileRecording", false, "", Act::signal_at_prompt, SIGKILL,
     {{"PC98_RECORD", "{dir}/session.gif"}}, 128 + SIGKILL, {}, Out::file, false, SIGKILL},
};
// clang-format on

class WaysOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOut, LeaveTheTerminalTheTraceAndTheFilesSound)
{
    const WayOut& w = GetParam();
    testing_support::Run run{w.terminal ? "" : w.keys, w.env, true};
    run.terminal = w.terminal;
    run.out = w.out;
    run.trace_fifo = w.trace_fifo;
    run.screen = w.asked;
    run.keys_piped = w.asked;
    run.ignored = w.ignored;
    run.err = w.err;
    run.command = w.command;
    Child c = start_program(run);
    if (w.terminal && w.status != 2) {
        ASSERT_TRUE(wait_for_output(c, prompt_end));
        type_keys(c, w.keys);
    }
    switch (w.act) {
    case Act::none:
        break;
    case Act::type_at_question:
        ASSERT_TRUE(wait_for_output(c, prompt_end + w.keys));
        type_keys(c, "n");
        break;
    case Act::ctrl_c_while_drawing:
        ASSERT_TRUE(wait_for_output(c, prompt_end + w.keys));
        // More keys than the keyboard buffer holds, then the terminal's interrupt character:
        // the STOP key. The keys the program has not taken stay in the terminal's queue for
        // whatever reads it next.
        type_keys(c, std::string(keybuf::capacity + 44, 'a') + "\x03");
        break;
    case Act::signal_while_drawing:
        ASSERT_TRUE(wait_for_output(c, prompt_end + w.keys));
        ::kill(c.pid, w.signal);
        break;
    case Act::signal_while_asking:
        ASSERT_TRUE(wait_for_output(c, "\033[c"));
        ::kill(c.pid, w.signal);
        break;
    case Act::signal_at_prompt:
        if (std::find(w.ignored.begin(), w.ignored.end(), w.signal) != w.ignored.end()) {
            // Never caught: once the prompt shows, the signal is sent and given time to act.
            ASSERT_TRUE(wait_for_output(c, prompt_end));
            ::kill(c.pid, w.signal);
            ::usleep(200000);
            break;
        }
        if (!w.terminal) {
            // Nothing to watch on a stuck output: once the handler is there, the prompt's
            // write is made or about to be.
            // SIGKILL is never caught: the handlers of the others are there by then.
            ASSERT_TRUE(wait_until_catching(c, w.signal == SIGKILL ? SIGTERM : w.signal));
            ::usleep(200000);
        }
        if (w.killed_by != 0) {
            // It dies at once: not before the wait's snapshot and trace are written out.
            for (int i = 0; i < 2000 && last_lines(read_lines(c.dir + "/trace"), 1) !=
                                            std::vector<std::string>{prompt_call};
                 ++i) {
                ::usleep(10000);
            }
        }
        ::kill(c.pid, w.signal);
        break;
    case Act::signal_at_question:
        ASSERT_TRUE(wait_for_output(c, prompt_end + w.keys));
        ::usleep(300000); // an order-1 tree is four lines: the question waits long before this
        ::kill(c.pid, w.signal);
        break;
    }
    const Result r = finish_program(c);

    EXPECT_EQ(r.status, w.status);
    EXPECT_EQ(r.killed_by, w.killed_by);
    if (w.terminal || w.asked) {
        EXPECT_EQ(r.modes_after, r.modes_before);
    }
    if (w.killed_by != 0 && w.act == Act::signal_while_asking) {
        EXPECT_TRUE(r.trace.empty()); // killed before the first wait
    } else if (w.killed_by != 0) {
        EXPECT_EQ(last_lines(r.trace, 1), std::vector<std::string>{prompt_call});
    } else if (w.ending.empty()) {
        EXPECT_TRUE(r.trace.empty());
    } else {
        EXPECT_EQ(last_lines(r.trace, w.ending.size()), w.ending);
    }
    if (!w.ignored.empty()) {
        EXPECT_EQ(count_prefixed(r.trace, "stop-key"), 0); // nor did SIGINT press STOP
    }
    if (w.act == Act::ctrl_c_while_drawing) {
        EXPECT_FALSE(r.unread.empty());
        EXPECT_EQ(r.unread.find_first_not_of('a'), std::string::npos);
    }
    if (w.act == Act::ctrl_c_while_drawing || w.act == Act::signal_while_drawing) {
        EXPECT_LT(count_prefixed(r.trace, "line "), 131068); // the tree was left unfinished
    }
    // The snapshot is a whole picture of the last wait, or there is none (no wait yet).
    if (::access(r.snapshot.c_str(), F_OK) == 0) {
        std::vector<std::uint8_t> rgb;
        int width = 0;
        int height = 0;
        EXPECT_TRUE(host::read_png(r.snapshot, rgb, width, height));
        EXPECT_EQ(width * height, 640 * 400);
    } else {
        EXPECT_TRUE(w.status == 2 || w.act == Act::signal_while_asking) << w.status;
    }
    EXPECT_EQ(stray_files(r), std::vector<std::string>{});
    EXPECT_TRUE(r.group_gone);
}

INSTANTIATE_TEST_SUITE_P(Every, WaysOut, ::testing::ValuesIn(ways_out),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
