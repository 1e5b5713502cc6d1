// The process's entry: the runtime starts, then runs the program, whose own `main` is
// compiled under the name `edamaru_main`, as a DOS runtime's start-up code calls a program.
#include "platform/runtime.h"

int edamaru_main();

int main()
{
    platform::start();
    return edamaru_main();
}
