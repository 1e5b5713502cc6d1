// The console services: the text screen and the bounded line reader.
#include "platform/console.h"

#include <cstdarg>

#include "host/text/bounded_format.h"
#include "machine/sjis.h"
#include "platform/console_internal.h"
#include "platform/trace.h"
#include "platform/wait.h"

namespace {

machine::Machine& m = platform::runtime.machine;

// Hands the console's output to the host's mirror: one character's bytes at a time, so that a
// full echo buffer is taken before a character, never inside a two-byte one.
void echo(const std::uint8_t* bytes, std::size_t n)
{
    host::Backend& b = *platform::runtime.backend;
    if (host::echo_full(b.feed.echo, n)) {
        platform::present();
    }
    for (std::size_t i = 0; i < n; ++i) {
        host::echo_put(b.feed.echo, bytes[i]);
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
    tvram::touch_cursor(m.text);
    m.text.cursor_row = row;
    m.text.cursor_col = col;
    tvram::touch_cursor(m.text);
    while (row < top + now.row || (row == top + now.row && col < now.col)) {
        tvram::cell(m.text, row, col) = tvram::Cell{};
        tvram::touch(m.text, row, col, row, col);
        if (++col == tvram::columns) {
            ++row;
            col = 0;
        }
    }
    const sjis::Char c = sjis::decode(line + last, len - last);
    for (int i = c.valid && c.wide ? 2 : 1; i > 0; --i) {
        echo('\b');
    }
}

void new_line()
{
    tvram::carriage_return(m.text);
    tvram::line_feed(m.text);
    echo('\r');
    echo('\n');
}

// A key for the line being read; the end of input ends the program there.
int line_key()
{
    const int k = platform::next_key();
    if (k < 0) {
        platform::trace_call("gets eof");
        platform::end_of_input();
    }
    return k;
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

} // namespace platform

void clrscr()
{
    platform::trace_call("clrscr");
    tvram::clear(m.text);
    echo('\f');
}

int cprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const host::BoundedText text = host::format_bounded(format, args);
    va_end(args);
    if (text.kept < 0) {
        return 0;
    }
    const auto n = static_cast<std::size_t>(text.kept);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.bytes);
    platform::trace_bytes("cprintf", bytes, n);
    platform::console_write(bytes, n, false);
    return static_cast<int>(n);
}

char* console::read_line(char* buf, std::size_t size)
{
    platform::Runtime::Console& state = platform::runtime.console;
    const std::size_t limit = size - 1;
    auto* line = reinterpret_cast<std::uint8_t*>(buf);
    std::size_t len = 0;
    platform::about_to_wait();
    const int start_col = m.text.cursor_col; // where the reply's first character goes
    for (;;) {
        const int k = line_key();
        if (k == '\r' || k == '\n') {
            state.swallow_lf = k == '\r';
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
                state.read_ahead = t;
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
    platform::trace_bytes("gets", line, len);
    return buf;
}
