// The call trace's lines, formatted straight into a large buffer so that tracing a whole tree
// stays cheap; where they go is the file's (host/files/trace_file.cpp) or the page's
// (host/web/trace_web.cpp).
#include "host/files/trace.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string>

namespace host {

Trace::Trace() = default;

bool Trace::room(std::size_t n)
{
    if (end_ == nullptr) {
        return false;
    }
    if (static_cast<std::size_t>(end_ - pos_) < n) {
        next_block();
        if (end_ == nullptr || n > block_size) {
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
    std::memcpy(pos_, text, n);
    pos_ += n;
    *pos_++ = '\n';
}

namespace {

constexpr std::array<std::uint64_t, 1024> make_small_numbers()
{
    std::array<std::uint64_t, 1024> t{};
    for (std::uint64_t v = 0; v < t.size(); ++v) {
        const std::uint64_t d[4] = {v / 1000, v / 100 % 10, v / 10 % 10, v % 10};
        const std::uint64_t digits = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
        std::uint64_t packed = (digits + 1) << 56 | ' ';
        for (std::uint64_t i = 0; i < digits; ++i) {
            packed |= ('0' + d[4 - digits + i]) << (8 * (i + 1));
        }
        t[v] = packed;
    }
    return t;
}

} // namespace

constinit const std::array<std::uint64_t, 1024> Trace::small_numbers = make_small_numbers();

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
    pos_ = p;
}

void Trace::hex(const char* word, const std::uint8_t* bytes, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    const std::size_t len = std::strlen(word);
    if (!room(len + 1 + 2 * n + 1)) {
        return;
    }
    char* p = pos_;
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
    pos_ = p;
}

} // namespace host
