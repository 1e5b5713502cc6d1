// The call trace file, written through a large buffer so that tracing a whole tree stays cheap:
// lines are formatted straight into it, and it goes to the file in blocks of 64 KiB.
#include "host/trace.h"

#include "host/output_file.h"

#include <cerrno>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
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

bool Trace::room(std::size_t n)
{
    if (fd_ < 0) {
        return false;
    }
    if (used_ + n > sizeof buf_) {
        flush();
        if (fd_ < 0 || n > sizeof buf_) {
            return false;
        }
    }
    return true;
}

void Trace::line(const char* text, std::size_t n)
{
    if (!room(n + 1)) {
        return;
    }
    std::memcpy(buf_ + used_, text, n);
    used_ += n;
    buf_[used_++] = '\n';
}

namespace {

constexpr std::array<std::uint64_t, 1000> make_small_numbers()
{
    std::array<std::uint64_t, 1000> t{};
    for (std::uint64_t v = 0; v < 1000; ++v) {
        const std::uint64_t d[3] = {v / 100, v / 10 % 10, v % 10};
        const std::uint64_t digits = v >= 100 ? 3 : v >= 10 ? 2 : 1;
        std::uint64_t packed = (digits + 1) << 56 | ' ';
        for (std::uint64_t i = 0; i < digits; ++i) {
            packed |= ('0' + d[3 - digits + i]) << (8 * (i + 1));
        }
        t[v] = packed;
    }
    return t;
}

} // namespace

constinit const std::array<std::uint64_t, 1000> Trace::small_numbers = make_small_numbers();

char* Trace::put_large_number(char* p, long v)
{
    *p++ = ' ';
    return std::to_chars(p, p + 20, v).ptr;
}

void Trace::long_words(const char* word, const long* numbers, std::size_t n)
{
    std::string text(word);
    for (std::size_t i = 0; i < n; ++i) {
        char digits[24];
        text += ' ';
        text.append(digits, std::to_chars(digits, digits + sizeof digits, numbers[i]).ptr);
    }
    line(text.data(), text.size());
}

void Trace::words(const char* word, const long* numbers, std::size_t n)
{
    // The words are short: copied here with their room taken beforehand, cheaper than calls
    // to strlen and memcpy; a longer one goes the slow way.
    constexpr std::size_t word_room = 32;
    char* p = reserve(word_room + n * most_per_number + 1);
    if (p == nullptr) {
        return;
    }
    char* const word_end = p + word_room;
    const char* w = word;
    while (*w != '\0' && p != word_end) {
        *p++ = *w++;
    }
    if (*w != '\0') {
        long_words(word, numbers, n);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        p = put_number(p, numbers[i]);
    }
    *p++ = '\n';
    used_ = static_cast<std::size_t>(p - buf_);
}

void Trace::hex(const char* word, const std::uint8_t* bytes, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    const std::size_t len = std::strlen(word);
    if (!room(len + 1 + 2 * n + 1)) {
        return;
    }
    char* p = buf_ + used_;
    std::memcpy(p, word, len);
    p += len;
    if (n > 0) {
        *p++ = ' ';
    }
    for (std::size_t i = 0; i < n; ++i) {
        *p++ = digits[bytes[i] >> 4];
        *p++ = digits[bytes[i] & 15];
    }
    *p++ = '\n';
    used_ = static_cast<std::size_t>(p - buf_);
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
