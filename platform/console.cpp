// The console services: the text screen, the bounded line reader and the runtime's atol.
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>

#include "machine/sjis.h"
#include "platform/streams.h"
#include "platform/system.h"

namespace {

machine::Machine& m = platform::the_machine;

// Hands the console's output to the host's mirror: one character's bytes at a time, so that a
// full echo buffer is taken before a character, never inside a two-byte one.
void echo(const std::uint8_t* bytes, std::size_t n)
{
    if (machine::echo_full(m.echo, n)) {
        platform::backend->present(m);
    }
    for (std::size_t i = 0; i < n; ++i) {
        machine::echo_put(m.echo, bytes[i]);
    }
}

void echo(std::uint8_t b)
{
    echo(&b, 1);
}

void beep()
{
    platform::trace_call("beep");
    ++m.beeps;
}

// Shows one decoded character at the cursor.
void show(const std::uint8_t* p, const sjis::Char& c)
{
    if (!c.valid) {
        tvram::write_char(m.text, tvram::Kind::invalid, c.code, tvram::attr_white);
    } else if (c.wide) {
        tvram::write_char(m.text, tvram::Kind::wide_left, c.code, tvram::attr_white);
    } else {
        tvram::write_char(m.text, tvram::Kind::single, c.code, tvram::attr_white);
    }
    echo(p, c.length);
    m.dirty = true;
}

// Where the first `len` bytes of a reply end on the text screen: rows down and the column,
// from the reply's first cell in column `start_col`, the characters laid out as `show` lays
// them (a full-width one never split: it wraps whole, leaving the row's last cell blank).
struct Place {
    int row;
    int col;
};

Place end_of(const std::uint8_t* line, std::size_t len, int start_col)
{
    Place p{0, start_col};
    for (std::size_t i = 0; i < len;) {
        const sjis::Char c = sjis::decode(line + i, len - i);
        const int width = c.valid && c.wide ? 2 : 1;
        if (p.col + width > tvram::columns) {
            ++p.row;
            p.col = 0;
        }
        p.col += width;
        if (p.col >= tvram::columns) {
            ++p.row;
            p.col = 0;
        }
        i += c.length;
    }
    return p;
}

// Takes the last character of the reply line[0..len) off the screen, where it starts at byte
// `last`: blanks its cells, on the row above when the line wrapped, and puts the cursor there.
void erase_back(const std::uint8_t* line, std::size_t last, std::size_t len, int start_col)
{
    const Place now = end_of(line, len, start_col);
    const Place back = end_of(line, last, start_col);
    const int top = m.text.cursor_row - now.row; // the reply's first row
    int row = top + back.row;
    int col = back.col;
    m.text.cursor_row = row;
    m.text.cursor_col = col;
    while (row < top + now.row || (row == top + now.row && col < now.col)) {
        tvram::cell(m.text, row, col) = tvram::Cell{};
        if (++col == tvram::columns) {
            ++row;
            col = 0;
        }
    }
    const sjis::Char c = sjis::decode(line + last, len - last);
    for (int i = c.valid && c.wide ? 2 : 1; i > 0; --i) {
        echo('\b');
    }
    m.dirty = true;
}

void new_line()
{
    tvram::carriage_return(m.text);
    tvram::line_feed(m.text);
    echo('\r');
    echo('\n');
    m.dirty = true;
}

// After a line ended with CR, a LF that follows at once is the same line end.
bool swallow_lf = false;

// A key read ahead by the line reader and not used yet; -2 when there is none.
int read_ahead = -2;

int key()
{
    if (read_ahead != -2) {
        const int k = read_ahead;
        read_ahead = -2;
        return k;
    }
    for (;;) {
        const int k = platform::next_key();
        const bool after_cr = swallow_lf;
        swallow_lf = false;
        if (!(after_cr && k == '\n')) {
            return k;
        }
    }
}

} // namespace

namespace platform {

void console_write(const std::uint8_t* bytes, std::size_t n, bool translate_newlines)
{
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = bytes[i];
        if (b == '\a') {
            beep();
            ++i;
        } else if (b == '\r') {
            tvram::carriage_return(m.text);
            echo('\r');
            ++i;
        } else if (b == '\n') {
            if (translate_newlines) {
                tvram::carriage_return(m.text);
            }
            tvram::line_feed(m.text);
            echo('\n');
            ++i;
        } else if (b == '\b') {
            tvram::cursor_left(m.text, 1);
            ++i;
        } else {
            const sjis::Char c = sjis::decode(bytes + i, n - i);
            show(bytes + i, c);
            i += c.length;
        }
    }
}

// Keys for `getch`: the same keys as the line reader's, CR LF folding included.
int console_key()
{
    return key();
}

} // namespace platform

void clrscr()
{
    platform::trace_call("clrscr");
    tvram::clear(m.text);
    echo('\f');
    m.dirty = true;
}

int cprintf(const char* format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (wanted < 0) {
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(wanted) < sizeof buf
                              ? static_cast<std::size_t>(wanted)
                              : sizeof buf - 1;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buf);
    if (platform::trace != nullptr) {
        platform::trace_hex("cprintf", bytes, n);
    }
    platform::console_write(bytes, n, false);
    return static_cast<int>(n);
}

namespace console {

namespace {

// A key for the line being read; the end of input ends the program there.
int line_key()
{
    const int k = key();
    if (k < 0) {
        platform::trace_call("gets eof");
        platform::end_of_input();
    }
    return k;
}

} // namespace

char* read_line(char* buf, std::size_t size)
{
    const std::size_t limit = size - 1;
    auto* line = reinterpret_cast<std::uint8_t*>(buf);
    std::size_t len = 0;
    platform::about_to_wait();
    const int start_col = m.text.cursor_col; // where the reply's first character goes
    for (;;) {
        const int k = line_key();
        if (k == '\r' || k == '\n') {
            swallow_lf = k == '\r';
            break;
        }
        if (k == '\b') {
            if (len > 0) {
                // Find where the last character starts by decoding the line from its start.
                std::size_t i = 0;
                std::size_t last = 0;
                while (i < len) {
                    last = i;
                    i += sjis::decode(line + i, len - i).length;
                }
                erase_back(line, last, len, start_col);
                len = last;
            }
            continue;
        }
        if (k < 0x20 || k == 0x7F) {
            continue; // other control keys have no place in a reply
        }
        std::uint8_t c[2] = {static_cast<std::uint8_t>(k), 0};
        std::size_t n = 1;
        if (sjis::is_lead(c[0])) {
            const int t = line_key();
            if (sjis::is_trail(static_cast<std::uint8_t>(t))) {
                c[1] = static_cast<std::uint8_t>(t);
                n = 2;
            } else {
                // A lone lead byte: keep it as a byte of its own and take the key after it anew.
                if (len + 1 <= limit) {
                    line[len++] = c[0];
                    show(c, sjis::decode(c, 1));
                } else {
                    beep();
                }
                read_ahead = t;
                continue;
            }
        }
        if (len + n > limit) {
            beep();
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            line[len++] = c[i];
        }
        show(c, sjis::decode(c, n));
    }
    new_line();
    line[len] = 0;
    if (platform::trace != nullptr) {
        platform::trace_hex("gets", line, len);
    }
    return buf;
}

} // namespace console

std::int32_t atol(char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    std::uint32_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10u + static_cast<std::uint32_t>(*p - '0');
        ++p;
    }
    if (negative) {
        v = 0u - v;
    }
    return static_cast<std::int32_t>(v);
}
