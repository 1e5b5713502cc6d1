// The call trace's file: PC98_TRACE names it; the buffer is written out at every wait and at
// exit, a regular file in whole blocks.
#include "host/trace.h"

#include "host/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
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
    struct stat st;
    regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    used_ = 0;
    return true;
}

namespace {

// A regular file has no reader to wait for: the block goes in whole, in as few writes as the
// kernel takes. Returns 0 or the write's errno.
int write_regular(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return w < 0 ? errno : EIO;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

} // namespace

void Trace::flush()
{
    if (fd_ >= 0 && used_ > 0) {
        // A pipe or a terminal is written as the other outputs are, waiting for its reader
        // with the signals in view, PIPE_BUF bytes at a time.
        const int err = regular_
                            ? write_regular(fd_, buf_, used_)
                            : write_all(fd_, buf_, used_,
                                        closing_ ? Patience::bounded : Patience::through_signals);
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
