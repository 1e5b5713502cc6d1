// The text screen's echo as UTF-8: a stream for logs and terminals, and the lines it keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/backend.h"
#include "machine/machine.h"
#include "machine/sjis.h"

namespace host {

// One character of the machine's text as UTF-8, with what it takes in a terminal (`cols`) and
// on the machine's text screen (`cells`: 2 for a two-byte code, 1 otherwise).
struct Glyph {
    char utf8[8] = {};
    std::uint8_t length = 0;
    std::uint8_t cols = 1;
    std::uint8_t cells = 1;
};

// A valid character as UTF-8; U+FFFD, one column, for a byte that starts nothing or a
// two-byte code without a Unicode character.
Glyph glyph_of(const sjis::Char& c);

// Columns a terminal gives a code point: 2 for the East Asian wide and full-width ones.
int columns_of(char32_t u);

// A Shift-JIS string as UTF-8.
std::string utf8_of(const std::uint8_t* sjis, std::size_t n);

// Writes to standard output (or another file); a failure stops all further output, and so
// does a reader that keeps the program waiting when a signal asks it to act, or, at exit,
// takes nothing for a while: the output is dropped, never the program. A failure other than
// a reader gone (a broken pipe, a closed descriptor), such as a full disk, is said once on
// standard error.
class Output {
public:
    explicit Output(int fd = 1) : fd_(fd) {}
    // Writes what is held, then these bytes.
    void write(const char* s, std::size_t n);
    void write(const std::string& s)
    {
        write(s.data(), s.size());
    }
    // Keeps the bytes to be written with the next `flush` or `write`: the text mirror's
    // characters go out in one write at each wait, not one by one.
    void hold(const char* s, std::size_t n)
    {
        if (!failed_) {
            held_.append(s, n);
        }
    }
    void hold(const std::string& s)
    {
        hold(s.data(), s.size());
    }
    // Writes what is held.
    void flush();
    bool failed() const
    {
        return failed_;
    }
    // From now on a reader that takes nothing for a while gets no more: the last writes.
    void set_closing()
    {
        closing_ = true;
    }

private:
    void write_out(const char* s, std::size_t n);

    int fd_;
    std::string held_;
    bool failed_ = false;
    bool closing_ = false;
};

// The console's echo turned into lines. As a stream (`streaming`), every character, line end
// and erasure goes to the output as it comes, as a log or a plain terminal shows it; either
// way the line being written and the one before it are kept, for a host that draws them
// itself and for redrawing the line after the terminal was used by someone else.
class Mirror {
public:
    Mirror(Output& out, bool streaming) : out_(out), streaming_(streaming) {}

    // Takes the bytes the console echoed since the last call.
    void take(Echo& e);

    // Takes the text the graphics layer drew; with `show`, each piece becomes a line of its
    // own (the line being written is written again after it).
    void take_drawn(DrawnText& t, bool show);

    // The line being written, as UTF-8, and its width in terminal columns.
    std::string line() const;
    const std::vector<Glyph>& glyphs() const
    {
        return line_;
    }
    // The line before it (a finished line, or the last drawn text shown); empty after the
    // screen was cleared.
    const std::string& previous() const
    {
        return previous_;
    }
    const std::vector<Glyph>& previous_glyphs() const
    {
        return previous_glyphs_;
    }

    // A line goes to standard error on the same file: a stream's begun line is ended first.
    // Characters that follow go on on the fresh line.
    void break_line();
    // Writes the line being written again, on a fresh terminal line (after the shell had the
    // terminal while the program was stopped); for a stream only.
    void redraw();

    // The stream's last line ended, for the end of the program.
    void finish();

private:
    void put(const Glyph& g);
    void end_line();
    void erase_cell();

    Output& out_;
    bool streaming_;
    bool open_ = false; // the stream's terminal line has characters on it
    std::vector<Glyph> line_;
    std::vector<Glyph> previous_glyphs_;
    std::string previous_;
};

} // namespace host
