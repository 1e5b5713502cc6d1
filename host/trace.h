// The call trace: one line per platform call, written to the file PC98_TRACE names.
#pragma once

#include <cstddef>
#include <cstdint>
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

    // One line of a word and decimal numbers after it, each after a space.
    void words(const char* word, const long* numbers, std::size_t n);

    // One line of a word and, after a space, bytes as lower-case hex (no space when none).
    void hex(const char* word, const std::uint8_t* bytes, std::size_t n);

    // Writes out what is buffered; called at every wait. A FIFO's reader is waited for, but
    // once a signal is noted, or in `close` (at exit), not for long if it takes nothing
    // (host/output_file.h).
    void flush();
    void close();

private:
    int fd_ = -1;
    std::size_t used_ = 0;
    bool closing_ = false;
    char buf_[1 << 16];
};

} // namespace host
