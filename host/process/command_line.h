// The command line of the real binary: --help and --version; the program itself takes none.
#pragma once

namespace host {

// Handles the process's arguments before anything is shown: `--help` prints what the program
// is, its keys and its settings on standard output and gives 0; `--version` prints one line
// and gives 0; any other argument (or anything after those two) gives 2 after one line on
// standard error naming it and pointing to --help. Gives 1 when standard output could not be
// written. Gives -1 when there are no arguments: the program goes on. The caller exits with
// the status when it is 0 or more; standard output is already flushed then.
int take_command_line(int argc, const char* const* argv);

} // namespace host
