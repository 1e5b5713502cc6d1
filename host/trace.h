// The call trace: one line per platform call, written to the file PC98_TRACE names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace host {

class Trace {
public:
    Trace() = default;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    ~Trace();

    // Creates or truncates the file. False, with a message in `error`, when it cannot.
    bool open(const std::string& path, std::string& error);

    // Appends one whole line (without its line end). Buffered; a failed write says so once on
    // standard error and turns the trace off, the program goes on.
    void line(const char* text, std::size_t n);

    // Appends the line "WORD N1 N2 ...": the numbers in decimal, one space before each.
    void words(const char* word, const long* numbers, std::size_t n);

    // The same for a word and a count of numbers known where it is called (a string literal
    // and an array): the word copied as a block of its known size, the numbers one after the
    // other with no loop. For the platform's calls, which the trace writes tens of thousands
    // of times.
    template <std::size_t N, std::size_t K>
    void words_literal(const char (&word)[N], const long (&numbers)[K])
    {
        char* p = reserve(N + K * most_per_number); // the word, the numbers, the line end
        if (p == nullptr) {
            return;
        }
        std::memcpy(p, word, N - 1);
        p += N - 1;
        for (std::size_t i = 0; i < K; ++i) {
            p = put_number(p, numbers[i]);
        }
        *p++ = '\n';
        used_ = static_cast<std::size_t>(p - buf_);
    }

    template <std::size_t N>
    void words_literal(const char (&word)[N])
    {
        char* p = reserve(N);
        if (p == nullptr) {
            return;
        }
        std::memcpy(p, word, N - 1);
        p[N - 1] = '\n';
        used_ += N;
    }

    // Appends the line "WORD HEX": the bytes as lowercase hex digits with no separator; just
    // "WORD" when there are none.
    void hex(const char* word, const std::uint8_t* bytes, std::size_t n);

    // Writes out what is buffered; called at every wait. A FIFO's reader is waited for, but
    // once a signal is noted, or in `close` (at exit), not for long if it takes nothing
    // (host/output_file.h).
    void flush();
    void close();

private:
    // A long takes at most 20 characters ("-9223372036854775808"), 21 with its space.
    static constexpr std::size_t most_per_number = 21;

    // Where `most` more bytes go at the end of the buffer (written out first when needed);
    // null when the trace is off or they can never fit.
    char* reserve(std::size_t most)
    {
        if (fd_ < 0 || (used_ + most > sizeof buf_ && !room(most))) {
            return nullptr;
        }
        return buf_ + used_;
    }

    // " " and the decimal digits of 0 to 999, the numbers most lines carry (coordinates,
    // colours), in the low four bytes, and their count in the top byte.
    static const std::array<std::uint64_t, 1000> small_numbers;

    // Writes " N" at `p` (at most 21 bytes; 4 are written for a small one); returns the end.
    static char* put_number(char* p, long v)
    {
        if (static_cast<unsigned long>(v) < 1000) {
            const std::uint64_t t = small_numbers[v];
            const auto four = static_cast<std::uint32_t>(t);
            std::memcpy(p, &four, 4);
            return p + (t >> 56);
        }
        return put_large_number(p, v);
    }
    static char* put_large_number(char* p, long v);

    // Room for `n` more bytes at the end of the buffer, written out first when needed; false
    // when the trace is off or a line of `n` bytes can never fit.
    bool room(std::size_t n);
    void long_words(const char* word, const long* numbers, std::size_t n);

    int fd_ = -1;
    std::size_t used_ = 0;
    bool closing_ = false;
    bool regular_ = false; // the trace is a regular file, written in whole blocks
    char buf_[1 << 16];
};

} // namespace host
