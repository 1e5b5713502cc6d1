// The process's standard streams as the host hands them over.
#pragma once

namespace host {

// Opens /dev/null on each of standard input, output and error that the caller left closed,
// so that no file opened later (the trace, a snapshot) takes its number and receives what is
// meant for that stream. Called first thing by the runtime's start-up.
void open_closed_standard_streams();

} // namespace host
