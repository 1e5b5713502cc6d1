// The real binary's command line: the help text, the version, and the refusal of anything else.
#include "host/process/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/process/streams.h"

#ifndef EDAMARU_VERSION
// Stands in when the build defines no version, so --version prints "edamaru unknown". It has to be
// a string literal, because it is joined to its neighbours at compile time.
#define EDAMARU_VERSION "unknown"
#endif

namespace host {

namespace {

// Kept in step with the man page (docs/edamaru.1) and the README; a test checks that every
// setting the parser reads is named here.
constexpr const char help_text[] = R"(Usage: edamaru [-h | --help | --version]

edamaru draws a Pythagoras tree as an old NEC PC-9801 MS-DOS program did,
over a small emulated PC-98. Type the tree's order (1 to 15) at the Japanese
prompt and press Return: the tree is drawn generation by generation, then a
yellow question asks whether to draw again: y, Y, or ン (the Y key in kana
mode) starts over; any other key ends the program.

The screen goes to a window when there is a display and the keys are not
piped in. Otherwise the program runs headless: the keys are the bytes of
standard input, and the text screen is mirrored to standard output as UTF-8.
In a terminal the whole screen is drawn there too (sixel, kitty graphics or
block and braille art), and typed text is read in the locale's encoding.

Keys:
  digits, Backspace, Return  the order (a reply holds at most 49 characters)
  y, Y, ン                   at the question: draw again; other keys end it
  STOP: Ctrl-C (headless), Pause/Break or End (window)
                             abandons a drawing; does nothing at a prompt
  Katakana/Hiragana, Menu    window: kana lock on or off
  F12                        window: save the screen as edamaru-NNNN.png
  Shift+F12                  window: start or stop recording edamaru-NNNN.gif
  F11, Alt+Enter             window: fullscreen on or off
  F7, F8                     window: draw slower, faster (half, twice the pace)
  F9, F10                    window: pause or go on; flat out or back
  F1                         window: these keys over the picture

Settings (environment variables, read at start-up; empty means unset):
  PC98_DISPLAY=auto|window|headless
                      where the screen goes; auto (default): headless when
                      standard input is a pipe or a file, else a window when
                      there is a display
  PC98_SCALE=1..8     the window's zoom (default: the largest that fits, <= 3)
  PC98_MUTE=0|1       1: the window's beeper stays silent
  PC98_COLORS=16|8    16 colours (default), or 8 (colours taken modulo 8)
  PC98_SNAPSHOT=FILE  the screen as PNG, written at every wait for a key
  PC98_TRACE=FILE     one line per platform call, complete on every way out
  PC98_RECORD=FILE    the whole session as an animated GIF, timed as it ran
                      (headless: at the pace, and a second a wait, at once)
  PC98_LINE_RATE=N|max
                      draw at most N lines a second; 0 or max: no limit
                      (default: 4000 in a window, no limit headless)
  PC98_TERMINAL=auto|text|symbols|sixel|kitty
                      how a terminal shows the screen headless; auto
                      (default): as the terminal answers it can

Exit status: 1 when the program ends (any key but yes at the question, STOP
while drawing, end of input, the window closed); 2 for a bad argument or
setting; 255 when PC98_DISPLAY=window finds no display; 128+N when ended by
signal N (SIGTERM, SIGHUP).

Examples:
  edamaru                                          a window on a desktop
  printf '7\nn' | PC98_SNAPSHOT=tree.png edamaru   headless; tree.png: the tree

The trace format and the rest: man edamaru.
)";

// Quotes an argument for the error line: control characters, C1 controls, bytes that are not
// UTF-8 and the backslash come out as escapes, so that no argument can drive the terminal;
// a long one is cut.
std::string quoted(const char* arg)
{
    static const char hex[] = "0123456789abcdef";
    // The limit counts bytes of the argument, not of the result: an escaped byte grows to four
    // characters. A sequence that starts at byte 199 is still taken whole, so a cut never splits a
    // character.
    constexpr std::size_t most = 200;
    // Unsigned, since plain char may be signed: bytes from 0x80 up would then compare as negative
    // and index `hex` out of range.
    const auto* p = reinterpret_cast<const unsigned char*>(arg);
    const std::size_t n = std::strlen(arg);
    std::string out = "'";
    std::size_t i = 0;
    for (; i < n && i < most;) {
        const unsigned char c = p[i];
        // The length of a well-formed UTF-8 sequence at i that is printable, or 0.
        std::size_t len = 0;
        // The backslash is left out here so that escapes stay unambiguous: a typed \x41 comes out
        // as \\x41.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            len = 1;
        } else if (c >= 0xc2 && c <= 0xf4) {
            // The lead byte gives the length: ン is e3 83 b3, and 0xe3 gives 3. Stray continuation
            // bytes and the leads c0 and c1 never get here and keep length 0.
            const std::size_t want = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
            // A sequence cut short by the argument's end fails here, before its missing bytes are
            // read; the later looks at p[i + 1] rely on `ok` for the same reason.
            bool ok = i + want <= n;
            for (std::size_t k = 1; ok && k < want; ++k) {
                ok = (p[i + k] & 0xc0) == 0x80;
            }
            // No C1 controls (U+0080 to U+009F), overlong forms or code points past U+10FFFF.
            if (ok && c == 0xc2 && p[i + 1] < 0xa0) {
                ok = false;
            }
            // The second byte alone decides these cases. The 0xed case turns away the surrogates:
            // ed a0 80 would be U+D800, which UTF-8 does not allow.
            if (ok && ((c == 0xe0 && p[i + 1] < 0xa0) || (c == 0xf0 && p[i + 1] < 0x90) ||
                       (c == 0xf4 && p[i + 1] >= 0x90) || (c == 0xed && p[i + 1] >= 0xa0))) {
                ok = false;
            }
            len = ok ? want : 0;
        }
        if (len == 0) {
            // Just one byte is escaped before decoding resumes at the next, so good text after a
            // bad lead byte survives. ESC (0x1b) becomes \x1b, and the C1 control c2 9b becomes
            // \xc2\x9b in two rounds.
            out += c == '\\' ? "\\\\" : std::string("\\x") + hex[c >> 4] + hex[c & 15];
            ++i;
        } else {
            out.append(arg + i, len);
            i += len;
        }
    }
    // Bytes are left over only when the limit ended the loop. The dots stand outside the closing
    // quote, so they can't be taken for part of the argument.
    out += i < n ? "'..." : "'";
    return out;
}

// `after` is the accepted option before the surplus argument, or null when the first argument
// itself is refused. It goes out unquoted because it has already matched a known option.
int refuse(const char* arg, const char* after)
{
    std::string line = std::string("edamaru: ") + (after != nullptr ? "unexpected" : "unknown") +
                       " argument " + quoted(arg);
    if (after != nullptr) {
        line += std::string(" after ") + after;
    }
    line += " (see 'edamaru --help')\n";
    // Output still buffered goes out ahead of the refusal.
    std::fflush(stdout);
    say_refusal(line);
    return 2;
}

int print(const char* text)
{
    // A short text may only reach the buffer in fputs, so a full disk can first show at the flush.
    // A failed fputs skips the flush, which keeps errno from the call that failed.
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "edamaru: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

int take_command_line(int argc, const char* const* argv)
{
    // Also covers an argc of 0, where argv[1] must not be read.
    if (argc <= 1) {
        return -1;
    }
    const char* first = argv[1];
    // -h is taken as --help, as users type it.
    const bool help = std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0;
    const bool version = std::strcmp(first, "--version") == 0;
    // The first argument is judged before the count, so "edamaru foo --help" complains about foo.
    if (!help && !version) {
        return refuse(first, nullptr);
    }
    // Even two valid options together are refused, with nothing printed on standard output:
    // "--help --version" names --version as unexpected after --help.
    if (argc > 2) {
        return refuse(argv[2], first);
    }
    return help ? print(help_text) : print("edamaru " EDAMARU_VERSION "\n");
}

} // namespace host
