// Runs the real program headless with scripted keys and collects what it left behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct Result {
    int status = -1;                // exit status, or 128 + signal when killed
    int killed_by = 0;              // the signal that killed it; 0 when it exited by itself
    std::string out;                // standard output (the text-screen mirror)
    std::string err;                // standard error
    std::vector<std::string> trace; // the call trace, one entry per line
    std::string snapshot;           // path of the snapshot PNG, when one was asked for
    std::string dir;                // the run's own directory, where out, err and trace lie
    // With `Run::terminal`: the terminal's modes before the program started and after it
    // ended, as `stty -g` shows them.
    std::string modes_before;
    std::string modes_after;
    // With `Run::terminal`: the bytes typed that the program left in the terminal's input
    // queue when it ended.
    std::string unread;
    bool group_gone = false; // no process of the program's process group is left
};

// Where the program's standard output goes. `stuck_pipe`: a pipe already full, whose reader
// reads nothing until the program has ended. `full`: /dev/full, where every write fails as on
// a full disk.
enum class Out { file, closed, broken_pipe, stuck_pipe, full };

// What the program's standard input is: the keys (a pipe or a terminal), a directory, or
// /dev/null opened for writing only.
enum class In { keys, directory, write_only };

struct Run {
    std::string keys; // the bytes of standard input
    // Extra PC98_* settings; "{dir}" in a value stands for the run's own directory.
    std::vector<std::pair<std::string, std::string>> env;
    bool snapshot = false; // ask for PC98_SNAPSHOT
    Out out = Out::file;   // Result::out is empty unless `file`
    int key_pause_ms = 0;  // > 0: keys written one byte at a time, with this pause before each
    // Standard input a pseudo-terminal that is the program's controlling terminal, instead of
    // a pipe. Keys typed before the program has set its modes would meet the line editing of
    // the terminal: type them once the prompt shows. The program must end by itself.
    bool terminal = false;
    // With `terminal`: standard output and standard error are that terminal too, and what the
    // program writes there is collected as `Result::out`, answered as a terminal would:
    // `answer` is written back at every device-attributes query ("" answers nothing). The
    // terminal is `cols` x `rows` cells of `cell_width` x `cell_height` pixels, and TERM is
    // xterm unless `env` says otherwise.
    bool screen = false;
    std::string answer{};
    int answer_delay_ms = 0; // the answer comes this long after the query
    int cols = 100;
    int rows = 40;
    int cell_width = 8;
    int cell_height = 16;
    // Standard error into the same file as standard output (as `>log 2>&1`).
    bool err_to_out = false;
    // Another command to start instead of the program (a shell that starts it, say), with
    // the same settings in its environment.
    std::vector<std::string> command{};
    In in = In::keys;
    // The trace a FIFO, already full, whose reader reads nothing until the program has ended;
    // Result::trace is what came after the filling.
    bool trace_fifo = false;
    // The trace a FIFO of one page, empty: the program's trace writes wait for the test, which
    // reads it as the program runs (`read_trace`). Result::trace is all of it.
    bool trace_pipe = false;
    long file_size_limit = 0; // > 0: the program's file-size limit in bytes (ulimit -f)
    // With `screen`: standard input a pipe of its own (the keys), the terminal only standard
    // output and standard error.
    bool keys_piped = false;
    // Standard error: the run's `err` file, or a pipe whose reader has gone (`broken_pipe`).
    Out err = Out::file;
    // Signals the program is started with ignored (as nohup starts it with SIGHUP); the others
    // are started with their default actions, however the tests were started.
    std::vector<int> ignored = {};
    std::string binary = {}; // the program to run; empty: the one built (EDAMARU_BINARY)
};

// The one way the tests start a child process: `in_child` runs in the child first (its
// descriptors, signals, limits and environment), then `argv` replaces it (looked up in PATH
// when it names no directory), with `env` as its whole environment, or the one it has then
// when `env` is null. The child's pid; a command that cannot be run ends with status 127.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>* env,
            const std::function<void()>& in_child);

// A child process of the test's own making (an X server, the program with an environment and
// files of the test's choosing), in a process group of its own; killed when it goes.
struct Process {
    pid_t pid = -1;

    // Starts `argv` in `dir` with `env`, standard input from `in`, output to `out` and `err`
    // (or the descriptor `err_fd`); `keep_fd` stays open in the child as descriptor 3.
    void start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& dir, const std::string& in, const std::string& out,
               const std::string& err, int keep_fd = -1, int err_fd = -1);

    // The exit status once it has ended within `limit`; -1 when it had not (it is then
    // killed), 128 + the signal when one ended it.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(10));

    bool running() const;

    // Kills it (SIGKILL) and waits for it, if it still runs.
    void stop();

    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process()
    {
        stop();
    }
};

// Starts the program (EDAMARU_BINARY) with PC98_DISPLAY=headless and a trace, feeds `keys`
// on standard input, then closes it, and waits for the program to end.
Result run_program(const Run& run);

// The same in steps, for tests that type, watch the screen and send signals while the
// program runs.
struct Child {
    int pid = -1;
    int keys = -1;        // the program's standard input (a terminal's master side)
    std::string dir;      // where its output, errors and trace go
    std::string snapshot; // path of the snapshot PNG, when one was asked for
    int key_pause_ms = 0;
    int terminal = -1; // the terminal's slave side, kept to read its modes at the end
    std::string modes_before;
    std::shared_ptr<struct ScreenReader> screen; // collects and answers a `screen` run's output
    int stuck_reader = -1;                       // the reader of a stuck standard output
    int trace_reader = -1;                       // the reader of a FIFO trace
    std::size_t trace_filling = 0;               // bytes put in the FIFO before the program started
    std::string trace_read;                      // what `read_trace` took of a `trace_pipe`
    bool keys_piped = false;                     // `keys` a pipe though there is a terminal
};

// Starts the program as `run_program` does and types `run.keys`; standard input stays open.
Child start_program(const Run& run);

// Waits until the program has its own handler for `sig` (as /proc shows it); false after 20
// seconds.
bool wait_until_catching(const Child& c, int sig);

// Types more keys.
void type_keys(const Child& c, const std::string& keys);

// Waits until the program's standard output holds `text`; false after 20 seconds.
bool wait_for_output(const Child& c, const std::string& text);

// Waits until the program's trace file holds `text` (the trace is written out at every wait);
// false after 20 seconds.
bool wait_for_trace(const Child& c, const std::string& text);

// With `Run::trace_pipe`: reads the trace as the program writes it until what was read holds
// `text` (then the program's next trace write of more than a page waits for the next call),
// or, with `text` empty, to its end, when the program has closed it. False after 20 seconds
// without it, or at the end without it.
bool read_trace(Child& c, const std::string& text);

// Closes standard input (a terminal only after the program has ended), waits for the
// program to end and collects what it left behind. A program that has not ended after
// 30 seconds is killed.
Result finish_program(Child& c);

// The files a run left in its directory besides those it was asked to write (out, err, trace,
// snapshot.png): a temporary file forgotten, for instance.
std::vector<std::string> stray_files(const Result& r);

// A text file's lines, without their ends; empty when it does not exist.
std::vector<std::string> read_lines(const std::string& path);

// How many lines begin with `prefix`.
long count_prefixed(const std::vector<std::string>& lines, const std::string& prefix);

// The last `n` lines (all of them when there are fewer).
std::vector<std::string> last_lines(const std::vector<std::string>& lines, std::size_t n);

// A fresh empty directory, removed with everything in it when the test process ends.
std::string temp_dir();

// Reads a whole file; empty when it does not exist.
std::string read_file(const std::string& path);

} // namespace testing_support
