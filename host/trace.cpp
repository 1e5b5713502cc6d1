// The call trace file, written through a large buffer so that tracing a whole tree stays cheap.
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
