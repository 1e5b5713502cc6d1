// Standard streams that were handed over closed get /dev/null in their place; the refusal
// line that must not cost the status.
#include "host/process/streams.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace host {

void open_closed_standard_streams()
{
    // The lowest free number is taken first, so each open lands on the stream just found
    // closed.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) {
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

void say_refusal(const std::string& line)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace host
