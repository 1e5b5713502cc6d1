// The call trace file, written through a large buffer so that tracing a whole tree stays cheap.
#include "host/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace host {

Trace::~Trace()
{
    close();
}

bool Trace::open(const std::string& path, std::string& error)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "edamaru: PC98_TRACE: cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    used_ = 0;
    return true;
}

void Trace::line(const char* text, std::size_t n)
{
    if (fd_ < 0) {
        return;
    }
    if (used_ + n + 1 > sizeof buf_) {
        flush();
        if (fd_ < 0 || n + 1 > sizeof buf_) {
            return;
        }
    }
    std::memcpy(buf_ + used_, text, n);
    used_ += n;
    buf_[used_++] = '\n';
}

void Trace::flush()
{
    std::size_t done = 0;
    while (fd_ >= 0 && done < used_) {
        const ssize_t w = ::write(fd_, buf_ + done, used_ - done);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            std::fprintf(stderr, "edamaru: PC98_TRACE: write failed: %s; trace stopped\n",
                         std::strerror(w < 0 ? errno : EIO));
            ::close(fd_);
            fd_ = -1;
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    used_ = 0;
}

void Trace::close()
{
    flush();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace host
