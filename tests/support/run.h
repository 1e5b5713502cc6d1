// Runs the real program headless with scripted keys and collects what it left behind.
#pragma once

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

// A fresh empty directory under the test's temporary directory.
std::string temp_dir();

// Reads a whole file; empty when it does not exist.
std::string read_file(const std::string& path);

} // namespace testing_support
