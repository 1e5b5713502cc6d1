// The runtime's start-up: runs before the program's `main`, as a DOS runtime's start-up code.
#include <cstdlib>

#include "host/command_line.h"
#include "platform/system.h"

namespace {

struct Startup {
    Startup()
    {
        // --help and --version, or a refused argument, end the process before anything shows.
        // Not handed argc and argv here, the start-up reads them from the process itself.
        if (const int status = host::take_process_command_line(); status >= 0) {
            std::_Exit(status);
        }
        platform::start();
    }
} startup;

} // namespace
