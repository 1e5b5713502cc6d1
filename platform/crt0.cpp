// The runtime's start-up: runs before the program's `main`, as a DOS runtime's start-up code.
#include "platform/system.h"

namespace {

struct Startup {
    Startup()
    {
        platform::start();
    }
} startup;

} // namespace
