// The terminal's answers, the choice of mode, and the mirror's lines and erasures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/headless/mirror.h"
#include "host/process/settings.h"
#include "host/terminal/terminal_screen.h"
#include "tests/support/run.h"

namespace {

using host::Terminal;

// The value lookup_terminal gives out for PC98_TERMINAL, nullptr meaning unset. The lookup handed
// to parse_settings takes nothing but a name, so the value has to reach it from outside: it is set
// before each parse and put back to nullptr at the end of the test.
const char* terminal_value = nullptr;

const char* lookup_terminal(const char* name)
{
    // Each other name looks unset, so a row's outcome hangs on PC98_TERMINAL alone and not on the
    // environment the tests run in.
    return std::string(name) == "PC98_TERMINAL" ? terminal_value : nullptr;
}

TEST(TerminalSetting, GoodAndBadValues)
{
    struct Case {
        const char* value; // nullptr: unset
        bool ok;
        Terminal terminal;
    };
    // The match is exact: a capital letter ("Sixel") or a trailing space ("sixel ") is refused,
    // and a refused value leaves the setting at automatic, as if unset.
    const Case cases[] = {
        {nullptr, true, Terminal::automatic},  {"auto", true, Terminal::automatic},
        {"text", true, Terminal::text},        {"symbols", true, Terminal::symbols},
        {"sixel", true, Terminal::sixel},      {"kitty", true, Terminal::kitty},
        {"Sixel", false, Terminal::automatic}, {"sixel ", false, Terminal::automatic},
        {"iterm", true, Terminal::iterm},      {"1", false, Terminal::automatic},
        {"iTerm", false, Terminal::automatic},
    };
    for (const Case& c : cases) {
        terminal_value = c.value;
        host::Settings s;
        std::string error;
        const char* shown = c.value != nullptr ? c.value : "(unset)";
        EXPECT_EQ(host::parse_settings(lookup_terminal, s, error), c.ok) << shown;
        EXPECT_EQ(s.terminal, c.terminal) << shown;
        if (!c.ok) {
            // Adding c.value to a string needs it non-null, which holds because the one unset row
            // is a good one. A bad row must carry a text.
            EXPECT_EQ(error, std::string("edamaru: PC98_TERMINAL: bad value '") + c.value +
                                 "' (expected auto, text, symbols, sixel, kitty or iterm)");
        }
    }
    terminal_value = nullptr;
}

TEST(TerminalAnswers, AreReadAndTypedKeysKept)
{
    struct Case {
        const char* name;
        std::string bytes;
        // What the bytes must be read as: answered turns true only once a whole device attributes
        // answer (ending in 'c') is in, whatever it says about graphics.
        bool answered, sixel, kitty;
        // The first number after the 6 in a "\033[6;height;widtht" answer: "\033[6;13;6t" gives
        // 13. It is 0 where no such answer came.
        int cell_height;
        std::string typed; // keys among the answers
        std::string left;  // an answer cut short, for the next read
    };
    // A 4 among the attributes means sixel, but the first number is the terminal's class:
    // "?63;1;2;4..." has sixel, "?4;1" has not. Reading stops behind the attributes, so in
    // "1\033[?1;2c2" the "1" is typed and the "2" stays unread. An arrow's sequence is thrown
    // away, an Esc followed by a plain letter is kept as keys, and an Esc with nothing behind it
    // is left, as it may begin an answer.
    const Case cases[] = {
        {"Xterm340", "\033[6;13;6t\033[?63;1;2;4;6;9;15;22c", true, true, false, 13, "", ""},
        {"Kitty", "\033_Gi=9801;OK\033\\\033[?62;c", true, false, true, 0, "", ""},
        {"KittyRefusing", "\033_Gi=9801;ENOTSUPPORTED\033\\\033[?62;c", true, false, false, 0, "",
         ""},
        {"AttributeFourOnlyAfterTheClass", "\033[?4;1c", true, false, false, 0, "", ""},
        {"NoAnswerYet", "\033[?62;4", false, false, false, 0, "", "\033[?62;4"},
        {"KeysAroundTheAnswer", "1\033[?1;2c2", true, false, false, 0, "1", "2"},
        {"AnEscKeyAndAnArrow", "\033x\033[A\033[?1;2c", true, false, false, 0, "\033x", ""},
        {"ALoneEscWaits", "\033", false, false, false, 0, "", "\033"},
    };
    for (const Case& c : cases) {
        // read_answers takes what it has read out of the string it is given, so it works on a
        // copy; what remains there is compared with left.
        std::string bytes = c.bytes;
        host::TerminalAnswers a;
        host::read_answers(bytes, a);
        EXPECT_EQ(a.answered, c.answered) << c.name;
        EXPECT_EQ(a.sixel, c.sixel) << c.name;
        EXPECT_EQ(a.kitty, c.kitty) << c.name;
        EXPECT_EQ(a.cell_height, c.cell_height) << c.name;
        EXPECT_EQ(a.typed, c.typed) << c.name;
        EXPECT_EQ(bytes, c.left) << c.name;
    }
}

// Answers that come after the start-up wait, among the keys: pieces read at given times (in
// milliseconds after the wait ended), and the keys each gives, then what is left at a wait
// after the last.
TEST(TerminalAnswers, LateOnesAreTakenOutAndKeysNeverHeld)
{
    struct Piece {
        int at_ms;
        std::string bytes;
        std::string keys;
    };
    struct Case {
        const char* name;
        std::string begun; // what the start-up wait left
        std::string begun_keys;
        std::vector<Piece> pieces;
        int wait_at_ms; // a wait with nothing read
        std::string wait_keys;
    };
    // A cut answer joins its rest when that follows closely ("\033[?62" and, 20 ms later, ";4c1"
    // leave only "1"), but 300 ms after the start the unfinished piece is dropped and "12\r" comes
    // through whole. Keys must never be swallowed by an answer that does not end. The same
    // attributes that vanish at 100 ms are passed on as keys at 6000 ms, when answers are no
    // longer expected.
    const Case cases[] = {
        {"ALateAnswerIsNoKeys", "", "", {{100, "\033[?62;4c", ""}, {900, "12\r", "12\r"}}, 950, ""},
        {"AnAnswerInTwoPiecesAtOnce", "", "", {{100, "\033[?62", ""}, {120, ";4c1", "1"}}, 200, ""},
        {"AnUnfinishedAnswerIsDroppedAtTheNextKey",
         "\033[?62;4",
         "",
         {{300, "12\r", "12\r"}},
         400,
         ""},
        {"AnUnfinishedKittyAnswerToo", "\033_Gi=9801;OK", "", {{300, "12", "12"}}, 400, ""},
        {"AReturnCutsAnAnswerShort", "", "", {{100, "\033[?62;4\r", "\r"}}, 200, ""},
        {"TheAttributesTwice", "\033[?62;4c", "", {{100, "\033[?62;4c12", "12"}}, 200, ""},
        {"ACellSizeAfterTheAttributes", "\033[6;16;8t", "", {{300, "12", "12"}}, 400, ""},
        {"KeysBehindTheAnswers", "\033[6;16;8t5", "5", {}, 100, ""},
        {"ALoneEscIsAKeyAtTheNextWait", "", "", {{100, "\033", ""}}, 300, "\033"},
        {"AnUnfinishedAnswerIsDroppedAtAWait", "\033[?6", "", {}, 300, ""},
        {"AfterTheWindowAnswersAreKeys", "", "", {{6000, "\033[?62;4c", "\033[?62;4c"}}, 6100, ""},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        // Times are handed in rather than read from the clock, so the row at 6000 ms needs no
        // sleeping.
        const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
        host::LateAnswers late;
        // The order matters: expect comes first, opening the time for late answers and returning
        // the keys already behind the start-up ones; then the pieces go in by rising time.
        EXPECT_EQ(late.expect(c.begun, start), c.begun_keys) << c.name;
        for (const Piece& p : c.pieces) {
            EXPECT_EQ(late.keys(reinterpret_cast<const std::uint8_t*>(p.bytes.data()),
                                p.bytes.size(), at(p.at_ms)),
                      p.keys)
                << c.name << " at " << p.at_ms;
        }
        // A wait with nothing read settles what is still held: a lone Esc comes out as a key, an
        // unfinished answer comes to nothing.
        EXPECT_EQ(late.expire(at(c.wait_at_ms)), c.wait_keys) << c.name;
    }
}

TEST(TerminalChoice, FromTheAnswersTheNamesAndTheSize)
{
    host::TerminalAnswers none;
    host::TerminalAnswers plain;
    plain.answered = true;
    host::TerminalAnswers sixel = plain;
    sixel.sixel = true;
    host::TerminalAnswers kitty = plain;
    kitty.kitty = true;
    host::TerminalAnswers iterm2 = plain;
    iterm2.name = "iTerm2 3.5.0";
    host::TerminalAnswers wezterm = sixel;
    wezterm.name = "WezTerm 20240203-110809-5046fc22";
    // Says two things at once, kitty graphics and a name that alone would give iterm, to fix which
    // of them is looked at first.
    host::TerminalAnswers kitty_named = kitty;
    kitty_named.name = "WezTerm 20240203";
    host::TerminalAnswers xterm_named = sixel;
    xterm_named.name = "XTerm(390)";
    const host::TerminalSize big{120, 40, 8, 16};
    const host::TerminalSize small_cells{120, 40, 0, 0}; // pixel size unknown
    const host::TerminalSize too_short{120, 24, 8, 16};  // 25 rows of picture + 3 > 24
    const host::TerminalSize tiny{10, 5, 8, 16};
    struct Case {
        const char* name;
        Terminal asked;
        const host::TerminalAnswers* answers;
        host::TerminalNames names;
        host::TerminalSize size;
        Terminal chosen;
    };
    // What was asked for is kept, even where the answers or the size speak against it. Otherwise a
    // missing or dumb TERM or a tiny screen gives text, whatever was answered. Then a kitty answer
    // goes before the terminal's own name, that name before a sixel answer, and a sixel answer
    // before the program's name. TERM's "xterm-kitty" counts only for a silent terminal, while the
    // program "vscode" counts even after a plain answer. Sixel with an unknown cell size falls to
    // symbols, but a screen too short for it does not.
    const Case cases[] = {
        {"SixelSaid", Terminal::automatic, &sixel, {"xterm", "", false, ""}, big, Terminal::sixel},
        {"KittySaid",
         Terminal::automatic,
         &kitty,
         {"xterm-kitty", "", false, ""},
         big,
         Terminal::kitty},
        {"NoGraphicsSaid",
         Terminal::automatic,
         &plain,
         {"xterm", "", false, ""},
         big,
         Terminal::symbols},
        {"SilentKittyByName",
         Terminal::automatic,
         &none,
         {"xterm-kitty", "", false, ""},
         big,
         Terminal::kitty},
        {"SilentWezTerm",
         Terminal::automatic,
         &none,
         {"xterm-256color", "WezTerm", false, ""},
         big,
         Terminal::iterm},
        {"SilentMlterm",
         Terminal::automatic,
         &none,
         {"mlterm", "", false, ""},
         big,
         Terminal::sixel},
        {"SilentOther",
         Terminal::automatic,
         &none,
         {"xterm", "", false, ""},
         big,
         Terminal::symbols},
        {"AnsweredNamesDoNotCount",
         Terminal::automatic,
         &plain,
         {"xterm-kitty", "", false, ""},
         big,
         Terminal::symbols},
        {"SixelTooShortIsReduced",
         Terminal::automatic,
         &sixel,
         {"xterm", "", false, ""},
         too_short,
         Terminal::sixel},
        {"ITerm2ByItsAnswer",
         Terminal::automatic,
         &iterm2,
         {"xterm", "", false, ""},
         big,
         Terminal::iterm},
        {"WezTermByItsAnswerOverSixel",
         Terminal::automatic,
         &wezterm,
         {"xterm-256color", "", false, ""},
         big,
         Terminal::iterm},
        {"KittyAnswerFirst",
         Terminal::automatic,
         &kitty_named,
         {"xterm", "", false, ""},
         big,
         Terminal::kitty},
        {"VscodeByItsProgram",
         Terminal::automatic,
         &plain,
         {"xterm-256color", "vscode", false, ""},
         big,
         Terminal::iterm},
        {"ITermAppByItsProgram",
         Terminal::automatic,
         &none,
         {"xterm", "iTerm.app", false, ""},
         big,
         Terminal::iterm},
        {"MinttyByLcTerminal",
         Terminal::automatic,
         &none,
         {"xterm", "", false, "mintty"},
         big,
         Terminal::iterm},
        {"SixelAnswerOverTheProgram",
         Terminal::automatic,
         &sixel,
         {"xterm", "vscode", false, ""},
         big,
         Terminal::sixel},
        {"XtermNamedKeepsSixel",
         Terminal::automatic,
         &xterm_named,
         {"xterm", "", false, ""},
         big,
         Terminal::sixel},
        {"AskedItermIsKept",
         Terminal::iterm,
         &plain,
         {"xterm", "", false, ""},
         big,
         Terminal::iterm},
        {"SixelCellsUnknown",
         Terminal::automatic,
         &sixel,
         {"xterm", "", false, ""},
         small_cells,
         Terminal::symbols},
        {"Dumb", Terminal::automatic, &sixel, {"dumb", "", false, ""}, big, Terminal::text},
        {"NoTerm", Terminal::automatic, &none, {"", "", false, ""}, big, Terminal::text},
        {"Tiny", Terminal::automatic, &plain, {"xterm", "", false, ""}, tiny, Terminal::text},
        {"AskedSixelIsKept",
         Terminal::sixel,
         &plain,
         {"xterm", "", false, ""},
         too_short,
         Terminal::sixel},
        {"AskedTextIsKept", Terminal::text, &sixel, {"xterm", "", false, ""}, big, Terminal::text},
        {"AskedSymbolsAreKept",
         Terminal::symbols,
         &kitty,
         {"xterm", "", false, ""},
         big,
         Terminal::symbols},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::choose_terminal(c.asked, *c.answers, c.names, c.size), c.chosen) << c.name;
    }
}

// The mirror writes into a file here, read back: what it holds is written out first, as at a
// wait.
struct MirrorOutput {
    // The order of these members is the order they are made in: fd needs path, and out needs fd.
    std::string path = testing_support::temp_dir() + "/mirror";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    host::Output out{fd};
    ~MirrorOutput()
    {
        ::close(fd);
    }
    // Gives all that was written since the file was opened, not just what is new since the last
    // call.
    std::string text()
    {
        out.flush();
        return testing_support::read_file(path);
    }
};

void echo(host::Echo& e, const std::string& bytes)
{
    for (const char c : bytes) {
        host::echo_put(e, static_cast<std::uint8_t>(c));
    }
}

TEST(Mirror, BackspaceErasesTheColumnsThatWereWritten)
{
    struct Case {
        const char* name;
        std::string echo; // as the console echoes it: one '\b' per cell it blanks
        std::string shown;
    };
    // The columns wiped are those the terminal was given, not the count of '\b' echoed. １ fills
    // two, so its two '\b' become two steps back, two blanks and two steps back. The code without
    // Unicode is shown as U+FFFD, one column wide, so the same two '\b' wipe just one.
    const Case cases[] = {
        {"FullWidth", "\x82\x50\b\b", "１\b\b  \b\b"},
        {"NoUnicodeForTheCode", "\xef\xbc\b\b", "\xef\xbf\xbd\b \b"},
        {"HalfWidthKatakana", "\xdd\b", "ﾝ\b \b"},
        {"Ascii", "12\b", "12\b \b"},
        {"AByteThatStartsNothing", "\x80\b", "\xef\xbf\xbd\b \b"},
        {"PastTheLineStart", "\b", "\b \b"},
    };
    for (const Case& c : cases) {
        MirrorOutput o;
        host::Mirror mirror(o.out, true);
        host::Echo e;
        echo(e, c.echo);
        mirror.take(e);
        EXPECT_EQ(o.text(), c.shown) << c.name;
        // take empties the echo, so the same one can be filled again without repeating old bytes.
        EXPECT_EQ(e.count, 0u);
    }
}

TEST(Mirror, KeepsTheLineTheLineBeforeAndTheQuestion)
{
    MirrorOutput o;
    host::Mirror mirror(o.out, false); // drawn by someone else: nothing written
    host::Echo e;
    // The literal is split because a hex escape runs on through every hex digit after it: "\x502"
    // would be read as one number. The line end then moves "１2" to the previous line and "3"
    // begins the current one.
    echo(e, "\x82\x50"
            "2\r\n3");
    mirror.take(e);
    EXPECT_EQ(mirror.previous(), "１2");
    EXPECT_EQ(mirror.line(), "3");
    host::DrawnText t;
    const std::string q = "\x82\xe0\x82\xa4(y-n)";
    host::note_drawn_text(t, reinterpret_cast<const std::uint8_t*>(q.data()), q.size());
    mirror.take_drawn(t, true);
    // The drawn question, noted in Shift-JIS and kept in UTF-8, takes the place of "１2" as the
    // previous line.
    EXPECT_EQ(mirror.previous(), "もう(y-n)");
    EXPECT_EQ(t.count, 0u);
    // A form feed clears the screen, so both remembered lines must go with it.
    echo(e, "\f");
    mirror.take(e);
    EXPECT_EQ(mirror.previous(), "");
    EXPECT_EQ(mirror.line(), "");
    EXPECT_EQ(o.text(), "");
}

TEST(Mirror, AStreamRedrawsItsLineAndEndsItBeforeAnErrorLine)
{
    MirrorOutput o;
    host::Mirror mirror(o.out, true);
    host::Echo e;
    echo(e, "ab");
    mirror.take(e);
    mirror.redraw(); // after fg: on the fresh line the shell left
    mirror.break_line();
    mirror.finish(); // already ended: no second line end
    // The first "ab" is from take, the second from redraw, and the one line end from break_line.
    EXPECT_EQ(o.text(), "abab\n");
}

} // namespace
