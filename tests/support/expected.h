// What the tests expect to see of any session: the prompt as traced and as mirrored, the
// exit processing's lines and the STOP handler's calls. Functions, not tables, where other
// files' tables are built from them at start-up.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The order prompt's call as the trace shows it.
extern const std::string prompt_call;

// The end of the prompt line as the headless mirror shows it: "（１５以下）" in UTF-8.
extern const std::string prompt_end;

// The trace's last lines: `before`, then the exit with `status` and the four vectors put back.
std::vector<std::string> exit_lines(int status, std::vector<std::string> before = {});

// The trace's last lines after a STOP while drawing: "stop-key", the handler's calls, the exit.
std::vector<std::string> stop_ending();

// Bytes as the trace writes them: lower-case hex, two digits a byte.
std::string hex(const std::string& bytes);

} // namespace testing_support
