// Runs the real program headless with scripted keys and collects what it left behind.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct Result {
    int status = -1;         // exit status, or 128 + signal when killed
    std::string out;         // standard output (the text-screen mirror)
    std::string err;         // standard error
    std::vector<std::string> trace; // the call trace, one entry per line
    std::string snapshot;    // path of the snapshot PNG, when one was asked for
};

struct Run {
    std::string keys;                                    // the bytes of standard input
    std::vector<std::pair<std::string, std::string>> env; // extra PC98_* settings
    bool snapshot = false;                               // ask for PC98_SNAPSHOT
};

// Starts the program (EDAMARU_BINARY) with PC98_DISPLAY=headless and a trace, feeds `keys`
// on standard input, then closes it, and waits for the program to end.
Result run_program(const Run& run);

// The same in steps, for tests that type, watch the screen and send signals while the
// program runs.
struct Child {
    int pid = -1;
    int keys = -1;        // the program's standard input
    std::string dir;      // where its output, errors and trace go
    std::string snapshot; // path of the snapshot PNG, when one was asked for
};

// Starts the program as `run_program` does and types `run.keys`; standard input stays open.
Child start_program(const Run& run);

// Types more keys.
void type_keys(const Child& c, const std::string& keys);

// Waits until the program's standard output holds `text`; false after 20 seconds.
bool wait_for_output(const Child& c, const std::string& text);

// Closes standard input, waits for the program to end and collects what it left behind.
Result finish_program(Child& c);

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
