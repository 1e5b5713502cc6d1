// Standard streams that were handed over closed get /dev/null in their place.
#include "host/process/streams.h"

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

} // namespace host
