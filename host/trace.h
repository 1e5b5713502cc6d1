// The call trace: one line per platform call, written to the file PC98_TRACE names.
#pragma once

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

    // The same for a word known where it is called (a string literal): copied as a block of
    // its known size, with no look for its end. For the platform's calls, which the trace
    // writes tens of thousands of times.
    template <std::size_t N>
    void words_literal(const char (&word)[N], const long* numbers, std::size_t n)
    {
        char* p = reserve(N + n * most_per_number); // the word, the numbers, the line end
        if (p == nullptr) {
            return;
        }
        std::memcpy(p, word, N - 1);
        p = put_numbers(p + (N - 1), numbers, n);
        *p++ = '\n';
        used_ = static_cast<std::size_t>(p - buf_);
    }

    // Appends the line "WORD HEX": the bytes as lowercase hex digits with no separator; just
    // "WORD" when there are none.
    void hex(const char* word, const std::uint8_t* bytes, std::size_t n);

    // Writes out what is buffered; called at exit and from signal-time clean-up.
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

    // Writes " N" for each number at `p`; returns the end.
    static char* put_numbers(char* p, const long* numbers, std::size_t n);

    // Room for `n` more bytes at the end of the buffer, written out first when needed; false
    // when the trace is off or a line of `n` bytes can never fit.
    bool room(std::size_t n);
    void long_words(const char* word, const long* numbers, std::size_t n);


    int fd_ = -1;
    std::size_t used_ = 0;
    char buf_[1 << 16];
};

} // namespace host
