// The least a process that writes anything does: one byte on standard output, then its input
// read to the end (so that whoever feeds it never writes to a closed pipe), and exit: one
// small process over the C library alone. scripts/bench-process.sh compares the program's
// time to its first output with this one's.
#include <unistd.h>

int main()
{
    if (::write(STDOUT_FILENO, "x", 1) != 1) {
        return 1;
    }
    char buf[256];
    while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
    return 0;
}
