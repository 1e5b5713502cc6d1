// The console's echo as UTF-8 lines: conversion, widths, erasures and the kept lines.
#include "host/headless/mirror.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/files/patient_write.h"
#include "host/text/unicode.h"

namespace host {

namespace {

// Echoed Shift-JIS bytes become glyphs, and the glyphs become both a held output stream and a kept
// copy of the current and previous lines. Each glyph carries its terminal columns apart from its
// machine cells, because erasures are counted in cells but drawn in columns. Streamed text is only
// held in the output until a flush or a direct write sends it, in order. The kept lines are
// updated even when nothing is streamed.
const char replacement[] = "\xEF\xBF\xBD"; // U+FFFD

// Leaves `cells` alone: the caller sets it from the machine's code, as the two widths can differ.
void set_utf8(Glyph& g, char32_t u)
{
    g.length = static_cast<std::uint8_t>(unicode::put_utf8(u, g.utf8));
    g.cols = static_cast<std::uint8_t>(columns_of(u));
}

} // namespace

int columns_of(char32_t u)
{
    // The full-width range stops at U+FF60, so the half-width katakana from U+FF61 on take one
    // column.
    const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0x303E) ||
                      (u >= 0x3041 && u <= 0x33FF) || (u >= 0x3400 && u <= 0x4DBF) ||
                      (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xA4CF) ||
                      (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                      (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                      (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x20000 && u <= 0x3FFFD);
    return wide ? 2 : 1;
}

Glyph glyph_of(const sjis::Char& c)
{
    Glyph g;
    g.cells = c.wide ? 2 : 1;
    if (c.valid && !c.wide && c.code < 0x80) {
        set_utf8(g, c.code);
        return g;
    }
    if (c.valid && !c.wide) {
        // For example 0xB1 gives 0xFF61 + 0x10 = U+FF71: three bytes of UTF-8, one column, one
        // cell.
        set_utf8(g, 0xFF61 + (c.code - 0xA1u)); // JIS X 0201 katakana 0xA1-0xDF
        return g;
    }
    if (c.valid) {
        if (const char32_t u = unicode::unicode_of_jis(c.code); u != 0) {
            set_utf8(g, u);
            return g;
        }
    }
    // `cells` keeps its value from above, so a two-byte code without a Unicode character still
    // needs two erasures, though it shows as one column.
    std::memcpy(g.utf8, replacement, 3);
    g.length = 3;
    g.cols = 1;
    return g;
}

std::string utf8_of(const std::uint8_t* sjis, std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n;) {
        const sjis::Char c = sjis::decode(sjis + i, n - i);
        const Glyph g = glyph_of(c);
        s.append(g.utf8, g.length);
        i += c.length;
    }
    return s;
}

void Output::write(const char* s, std::size_t n)
{
    // Held text is older than these bytes and has to go out first.
    flush();
    write_out(s, n);
}

void Output::flush()
{
    if (!held_.empty()) {
        write_out(held_.data(), held_.size());
        held_.clear();
    }
}

void Output::write_out(const char* s, std::size_t n)
{
    if (failed_ || n == 0) {
        return;
    }
    const int err = write_all(fd_, s, n, closing_ ? Patience::bounded : Patience::until_signal);
    if (err == 0) {
        return;
    }
    // From here on `hold` and `write_out` drop what they are given, so the held text cannot grow
    // after a failure.
    failed_ = true;
    held_.clear();
    // A reader gone, or none there, or one given up on, is no fault to report.
    if (err != EPIPE && err != EBADF && err != ECANCELED && err != ETIMEDOUT) {
        std::fprintf(stderr, "edamaru: standard output: write failed: %s; mirror stopped\n",
                     std::strerror(err));
    }
}

void Mirror::take(Echo& e)
{
    std::size_t i = 0;
    while (i < e.count) {
        const std::uint8_t b = e.bytes[i];
        if (b == '\n') {
            end_line();
            ++i;
        } else if (b == '\r') {
            ++i; // the console's CR LF is one line end here
        } else if (b == '\f') {
            // The screen cleared: a stream goes on on a fresh line.
            if (streaming_ && open_) {
                // Only a line with something on it needs ending; otherwise the clear would leave a
                // blank line in the stream.
                out_.hold("\n", 1);
            }
            open_ = false;
            line_.clear();
            previous_.clear();
            previous_glyphs_.clear();
            ++i;
        } else if (b == '\b') {
            erase_cell();
            ++i;
        } else {
            const sjis::Char c = sjis::decode(e.bytes.data() + i, e.count - i);
            put(glyph_of(c));
            i += c.length;
        }
    }
    e.count = 0;
}

void Mirror::put(const Glyph& g)
{
    if (streaming_) {
        out_.hold(g.utf8, g.length);
    }
    open_ = true;
    line_.push_back(g);
}

void Mirror::end_line()
{
    if (streaming_) {
        out_.hold("\n", 1);
    }
    open_ = false;
    // Both copies are made before `line_` is emptied, since `line()` builds its text from it.
    previous_ = line();
    previous_glyphs_ = line_;
    line_.clear();
}

// The console blanks one cell back. A character is erased from the terminal once all its
// cells are, by exactly the columns it took there.
void Mirror::erase_cell()
{
    // No glyph is left to tell a width, so one column is blanked.
    if (line_.empty()) {
        if (streaming_) {
            out_.hold("\b \b", 3);
        }
        return;
    }
    Glyph& g = line_.back();
    // A two-byte character takes two erasures: the first brings `cells` from 2 to 1 and writes
    // nothing, the second brings it to 0 and blanks all its columns.
    if (--g.cells > 0) {
        return;
    }
    if (streaming_) {
        const std::string back(g.cols, '\b');
        out_.hold(back + std::string(g.cols, ' ') + back);
    }
    line_.pop_back();
}

// A piece counts once its newline is reached. The buffer is emptied even when `show` is false.
void Mirror::take_drawn(DrawnText& t, bool show)
{
    std::size_t start = 0;
    for (std::size_t i = 0; show && i < t.count; ++i) {
        if (t.bytes[i] != '\n') {
            continue;
        }
        previous_.clear();
        previous_glyphs_.clear();
        for (std::size_t j = start; j < i;) {
            const sjis::Char c = sjis::decode(t.bytes.data() + j, i - j);
            const Glyph g = glyph_of(c);
            previous_.append(g.utf8, g.length);
            previous_glyphs_.push_back(g);
            j += c.length;
        }
        start = i + 1;
        if (streaming_) {
            // With "AB" begun and "Q" drawn, the stream gets a line end, "Q", a line end, then
            // "AB" again.
            if (open_) {
                out_.hold("\n", 1);
            }
            out_.hold(previous_ + "\n");
            redraw();
        }
    }
    t.count = 0;
}

std::string Mirror::line() const
{
    std::string s;
    for (const Glyph& g : line_) {
        s.append(g.utf8, g.length);
    }
    return s;
}

void Mirror::break_line()
{
    if (streaming_ && open_) {
        out_.hold("\n", 1);
    }
    // `line_` is kept, so later erasures still find their glyphs; a second call writes nothing.
    open_ = false;
}

void Mirror::redraw()
{
    if (streaming_) {
        out_.hold(line());
    }
    // Restored from the kept line, so that the next break ends the rewritten text.
    open_ = !line_.empty();
}

void Mirror::finish()
{
    // The line end is only held; the caller has to flush afterwards.
    break_line();
}

} // namespace host
