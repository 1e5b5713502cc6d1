// The call trace's file: PC98_TRACE names it; the buffer is written out at every wait and at
// exit.
#include "host/trace.h"

#include "host/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace host {

Trace::~Trace()
{
    close();
}

bool Trace::open(const std::string& path, std::string& error)
{
    fail_writes_past_size_limit();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "edamaru: PC98_TRACE: cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Our own open file: on a FIFO, writes then wait for the reader in `poll`, where the
    // signals are seen too (a regular file is not affected).
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    used_ = 0;
    return true;
}

void Trace::flush()
{
    if (fd_ >= 0 && used_ > 0) {
        const int err =
            write_all(fd_, buf_, used_, closing_ ? Patience::bounded : Patience::through_signals);
        if (err != 0) {
            if (err == ETIMEDOUT) {
                std::fprintf(stderr,
                             "edamaru: PC98_TRACE: write failed: its reader took "
                             "nothing for %d seconds; trace stopped\n",
                             stall_ms / 1000);
            } else {
                std::fprintf(stderr, "edamaru: PC98_TRACE: write failed: %s; trace stopped\n",
                             std::strerror(err));
            }
            ::close(fd_);
            fd_ = -1;
        }
    }
    used_ = 0;
}

void Trace::close()
{
    closing_ = true;
    flush();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace host
