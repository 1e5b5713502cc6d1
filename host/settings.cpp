// Parsing of the PC98_* settings, one table row per variable.
#include "host/settings.h"

#include <cstring>

namespace host {

namespace {

// Checks settings given as text and stores them in a Settings. Words go through tables of allowed
// spellings, file names are taken as they stand unless empty, and the line rate is read as a
// number. Each variable is asked for through the caller's lookup, and a null answer leaves its
// field alone, so defaults must be in place beforehand. The first bad value ends the parse with
// false and a message in `error`, while fields stored before it keep their new values.
struct Choice {
    const char* word;
    int value;
};

// The match is exact, case included. `out` is written only on a match, so a caller may pass a live
// field directly.
bool pick(const char* value, const Choice* choices, std::size_t n, int& out)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (std::strcmp(value, choices[i].word) == 0) {
            out = choices[i].value;
            return true;
        }
    }
    return false;
}

std::string bad(const char* name, const char* value, const char* expected)
{
    return std::string("edamaru: ") + name + ": bad value '" + value + "' (expected " + expected +
           ")";
}

// Decimal digits only, 1 to 2^31 - 1: no sign, no blanks, no other characters.
bool positive_number(const char* text, long& out)
{
    long v = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // `v` is at most 2147483647 before this step and so at most 21474836479 after it, which a
        // 64-bit long holds; the check after each digit keeps long input from overflowing.
        v = v * 10 + (*p - '0');
        if (v > 2147483647L) {
            return false;
        }
    }
    // Refuses empty text, "12a" (stopped at the 'a') and "000"; "007" passes as 7.
    if (p == text || *p != '\0' || v == 0) {
        return false;
    }
    out = v;
    return true;
}

} // namespace

bool parse_settings(Lookup lookup, Settings& s, std::string& error)
{
    // The enum values are held as int so that one `pick` serves every table; the casts back see
    // only values from these rows.
    static constexpr Choice displays[] = {{"auto", static_cast<int>(Display::automatic)},
                                          {"window", static_cast<int>(Display::window)},
                                          {"headless", static_cast<int>(Display::headless)}};
    static constexpr Choice colours[] = {{"16", static_cast<int>(palette::Mode::colours16)},
                                         {"8", static_cast<int>(palette::Mode::colours8)}};
    int v = 0;
    if (const char* d = lookup("PC98_DISPLAY"); d != nullptr) {
        if (!pick(d, displays, std::size(displays), v)) {
            error = bad("PC98_DISPLAY", d, "auto, window or headless");
            return false;
        }
        s.display = static_cast<Display>(v);
    }
    if (const char* c = lookup("PC98_COLORS"); c != nullptr) {
        if (!pick(c, colours, std::size(colours), v)) {
            error = bad("PC98_COLORS", c, "16 or 8");
            return false;
        }
        s.colours = static_cast<palette::Mode>(v);
    }
    static constexpr Choice scales[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4},
                                        {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}};
    if (const char* z = lookup("PC98_SCALE"); z != nullptr) {
        if (!pick(z, scales, std::size(scales), s.scale)) {
            error = bad("PC98_SCALE", z, "a whole number from 1 to 8");
            return false;
        }
    }
    static constexpr Choice mutes[] = {{"0", 0}, {"1", 1}};
    if (const char* u = lookup("PC98_MUTE"); u != nullptr) {
        if (!pick(u, mutes, std::size(mutes), v)) {
            error = bad("PC98_MUTE", u, "0 or 1");
            return false;
        }
        s.mute = v == 1;
    }
    struct PathSetting {
        const char* name;
        std::string Settings::*field;
    };
    static constexpr PathSetting paths[] = {{"PC98_SNAPSHOT", &Settings::snapshot},
                                            {"PC98_TRACE", &Settings::trace},
                                            {"PC98_RECORD", &Settings::record}};
    for (const PathSetting& p : paths) {
        if (const char* f = lookup(p.name); f != nullptr) {
            // A variable set to nothing is an error here, unlike one that is not set.
            if (*f == '\0') {
                error = bad(p.name, f, "a file name");
                return false;
            }
            s.*p.field = f;
        }
    }
    if (const char* r = lookup("PC98_LINE_RATE"); r != nullptr) {
        // 0 and "max": flat out, without a limit.
        if (std::strcmp(r, "0") == 0 || std::strcmp(r, "max") == 0) {
            s.line_rate = 0;
        } else if (!positive_number(r, s.line_rate)) {
            error = bad("PC98_LINE_RATE", r,
                        "a whole number of lines a second, 1 or more, or 0 or max for no limit");
            return false;
        }
        // Tells a rate that was asked for, 0 included, from one left at its default.
        s.line_rate_set = true;
    }
    return true;
}

} // namespace host
