// The process's entry: the command line, then the runtime starts and runs the program, whose
// own `main` is compiled under the name `edamaru_main`, as a DOS runtime's start-up code calls
// a program.
#include "host/process/command_line.h"
#include "platform/runtime.h"

int edamaru_main();

int main(int argc, char** argv)
{
    // --help and --version, or a refused argument, end the process before anything shows.
    if (const int status = host::take_command_line(argc, argv); status >= 0) {
        return status;
    }
    platform::start();
    return edamaru_main();
}
