// What the tests expect to see of any session.
#include "tests/support/expected.h"

namespace testing_support {

// Holds the fixed strings and builds the trace endings that tests compare a run against;
// stop_ending goes through exit_lines, so both endings close with the same lines.
const std::string prompt_call =
    "cprintf 8e7d82cc8e9f909482f093fc97cd82b982e6814881698250825488c889ba816a";

const std::string prompt_end =
    "\xef\xbc\x88\xef\xbc\x91\xef\xbc\x95\xe4\xbb\xa5\xe4\xb8\x8b\xef\xbc\x89";

std::vector<std::string> exit_lines(int status, std::vector<std::string> before)
{
    before.push_back("exit " + std::to_string(status));
    for (const char* v : {"0", "4", "5", "6"}) {
        before.push_back(std::string("setvect ") + v + " original");
    }
    return before;
}

std::vector<std::string> stop_ending()
{
    // Vector 6 shows up twice: once among the handler's calls, once more from the exit loop.
    return exit_lines(1, {"stop-key", "setvect 6 original", "closegraph", "rewind stdin",
                          "delay 500", "rewind stdin"});
}

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string h;
    // Unsigned, so that 0xef indexes 14 and 15 ("ef") instead of a negative place.
    for (unsigned char c : bytes) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

} // namespace testing_support
