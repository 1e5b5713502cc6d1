// The process's standard streams as the host hands them over.
#pragma once

#include <string>

namespace host {

// Opens /dev/null on each of standard input, output and error that the caller left closed,
// so that no file opened later (the trace, a snapshot) takes its number and receives what is
// meant for that stream. Called first thing by the runtime's start-up.
void open_closed_standard_streams();

// Writes `line` (with its newline) to standard error for a refused argument or setting, the
// program then ending with status 2: a standard error that nobody reads any more (a closed
// pipe) loses the line, not that status, which SIGPIPE would turn into 141.
void say_refusal(const std::string& line);

} // namespace host
