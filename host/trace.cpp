// The call trace's lines, gathered in a large buffer so that tracing a whole tree stays cheap;
// where they go is the file's (host/trace_file.cpp) or the page's (host/trace_web.cpp).
#include "host/trace.h"

#include <cstring>
#include <string>

namespace host {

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

} // namespace host
