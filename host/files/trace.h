// The call trace: one line per platform call, written to the file PC98_TRACE names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "host/process/compiler.h"

namespace host {

class Trace {
public:
    Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    ~Trace();

    // Creates or truncates the file (a regular file is truncated by its writer, before its
    // first write). False, with a message in `error`, when it cannot be opened for writing.
    bool open(const std::string& path, std::string& error);

    // Appends one whole line (without its line end). Buffered; a failed write says so once on
    // standard error and turns the trace off, the program goes on.
    void line(const char* text, std::size_t n);

    // Appends the line "WORD N1 N2 ...": the numbers in decimal, one space before each.
    void words(const char* word, const long* numbers, std::size_t n);

    // The same for a word and numbers known where it is called (a string literal and
    // integers), for the platform's calls, which the trace writes tens of thousands of times.
    // Numbers from 0 to 1023 (coordinates, colours) with room left in the block take one test
    // for both and no call: the word copied as a block of its known size, the numbers from a
    // table. Anything else goes the general way, out of line.
    template <std::size_t N, typename... Ints>
    void words_literal(const char (&word)[N], Ints... values)
    {
        constexpr std::size_t most = N + sizeof...(values) * small_room;
        // 0 | values... < 1024 exactly when each value is; a negative one is a large
        // unsigned. A closed trace has no room (`pos_` and `end_` both null).
        const auto all = (0 | ... | values);
        if (static_cast<std::make_unsigned_t<decltype(all)>>(all) >= small_numbers.size() ||
            static_cast<std::size_t>(end_ - pos_) < most) {
            words_out_of_line(word, values...);
            return;
        }
        char* p = pos_;
        std::memcpy(p, word, N - 1);
        p += N - 1;
        ((p = put_small_number(p, static_cast<std::size_t>(static_cast<unsigned>(values)))), ...);
        *p++ = '\n';
        pos_ = p;
    }

    // The same with the numbers in an array.
    template <std::size_t N, std::size_t K>
    void words_literal(const char (&word)[N], const long (&numbers)[K])
    {
        words_array(word, numbers, std::make_index_sequence<K>{});
    }

    // Appends the line "WORD HEX": the bytes as lowercase hex digits with no separator; just
    // "WORD" when there are none.
    void hex(const char* word, const std::uint8_t* bytes, std::size_t n);

    // Hands what is buffered on to the file; called at every wait. A regular file's blocks
    // are written by a thread of their own, in order, while the program goes on; a pipe or a
    // terminal is written here, its reader waited for, but once a signal is noted, or in
    // `close` (at exit), not for long if it takes nothing (host/files/patient_write.h).
    void flush();
    // Writes out everything handed on and closes the file.
    void close();

    // The size of a block of the trace: what is handed on at once when the lines fill it.
    static constexpr std::size_t block_size = 1 << 16;

private:
    // A long takes at most 20 characters ("-9223372036854775808"), 21 with its space.
    static constexpr std::size_t most_per_number = 21;
    // A small number is stored as 8 bytes, of which its space and digits are the first 5 at
    // most.
    static constexpr std::size_t small_room = 8;

    // Where `most` more bytes go at the end of the buffer (written out first when needed);
    // null when the trace is off or they can never fit.
    char* reserve(std::size_t most)
    {
        if (static_cast<std::size_t>(end_ - pos_) < most && !room(most)) {
            return nullptr;
        }
        return pos_;
    }

    // The general way for `words_literal`: a call of its own that the fast path jumps to, so
    // that the fast path keeps its numbers in registers.
    template <std::size_t N, typename... Ints>
    EDAMARU_NOINLINE void words_out_of_line(const char (&word)[N], Ints... values)
    {
        const long numbers[] = {0, static_cast<long>(values)...};
        words(word, numbers + 1, sizeof...(values));
    }

    template <std::size_t N, std::size_t K, std::size_t... I>
    void words_array(const char (&word)[N], const long (&numbers)[K], std::index_sequence<I...>)
    {
        words_literal(word, numbers[I]...);
    }

    // " " and the decimal digits of 0 to 1023 in the low five bytes, and their count in the
    // top byte.
    static const std::array<std::uint64_t, 1024> small_numbers;

    // Writes " N" at `p` for a number below 1024 (8 bytes written, 5 at most of them kept);
    // returns the end.
    static char* put_small_number(char* p, std::size_t v)
    {
        const std::uint64_t t = small_numbers[v];
        std::memcpy(p, &t, sizeof t);
        return p + (t >> 56);
    }

    // Writes " N" at `p` (at most 21 bytes; 8 are written for a small one); returns the end.
    static char* put_number(char* p, long v)
    {
        if (static_cast<unsigned long>(v) < small_numbers.size()) {
            return put_small_number(p, static_cast<std::size_t>(v));
        }
        return put_large_number(p, v);
    }
    static char* put_large_number(char* p, long v);

    // Room for `n` more bytes at the end of the buffer, written out first when needed; false
    // when the trace is off or a line of `n` bytes can never fit.
    bool room(std::size_t n);
    // The lines go into the block at `b` from its start; none when `b` is null.
    void start_block(char* b)
    {
        buf_ = b;
        pos_ = b;
        end_ = b == nullptr ? nullptr : b + block_size;
    }
    std::size_t used() const
    {
        return static_cast<std::size_t>(pos_ - buf_);
    }
    void long_words(const char* word, const long* numbers, std::size_t n);
    void turn_off();
    // Hands the full block on, as `flush` does, and starts the next.
    void next_block();

    // The lines are formatted into the block at `buf_`: the next goes at `pos_`, the block
    // ends at `end_`. All three null when the trace is off.
    char* buf_ = nullptr;
    char* pos_ = nullptr;
    char* end_ = nullptr;
    int fd_ = -1;
    bool closing_ = false;
    // The block of a trace written where it is formatted (a pipe, a terminal, the page).
    std::unique_ptr<char[]> own_;
    // The thread that writes a regular file's blocks (host/files/trace_file.cpp); null otherwise.
    struct Writer;
    Writer* writer_ = nullptr;
};

} // namespace host
