// The call trace file, written through a large buffer so that tracing a whole tree stays cheap.
#include "host/trace.h"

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

namespace {

char* put_number(char* p, long v)
{
    char digits[24];
    int n = 0;
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) {
        *p++ = '-';
    }
    while (n > 0) {
        *p++ = digits[--n];
    }
    return p;
}

} // namespace

void Trace::words(const char* word, const long* numbers, std::size_t n)
{
    char buf[160];
    const std::size_t len = std::strlen(word);
    std::memcpy(buf, word, len);
    char* p = buf + len;
    for (std::size_t i = 0; i < n; ++i) {
        *p++ = ' ';
        p = put_number(p, numbers[i]);
    }
    line(buf, static_cast<std::size_t>(p - buf));
}

void Trace::hex(const char* word, const std::uint8_t* bytes, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s(word);
    if (n > 0) {
        s += ' ';
    }
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    line(s.data(), s.size());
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
