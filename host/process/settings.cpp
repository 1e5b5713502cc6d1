// Parsing of the PC98_* settings, one table row per variable.
#include "host/process/settings.h"

#include <cstring>

#include "host/files/file_identity.h"
#include "host/text/shown.h"

namespace host {

namespace {

struct Choice {
    const char* word;
    int value;
};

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
    return std::string("edamaru: ") + name + ": bad value '" + shown(value) + "' (expected " +
           expected + ")";
}

// Decimal digits only, 1 to 2^31 - 1: no sign, no blanks, no other characters.
bool positive_number(const char* text, long& out)
{
    long v = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > 2147483647L) {
            return false;
        }
    }
    if (p == text || *p != '\0' || v == 0) {
        return false;
    }
    out = v;
    return true;
}

} // namespace

bool parse_settings(Lookup lookup_any, Settings& s, std::string& error)
{
    // An empty value is the same as none: `PC98_SNAPSHOT= edamaru` leaves it unset.
    const auto lookup = [lookup_any](const char* name) -> const char* {
        const char* v = lookup_any(name);
        return v != nullptr && *v != '\0' ? v : nullptr;
    };
    static constexpr Choice displays[] = {{"auto", static_cast<int>(Display::automatic)},
                                          {"window", static_cast<int>(Display::window)},
                                          {"headless", static_cast<int>(Display::headless)}};
    static constexpr Choice colours[] = {{"16", static_cast<int>(palette::Mode::colours16)},
                                         {"8", static_cast<int>(palette::Mode::colours8)}};
    static constexpr Choice scales[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4},
                                        {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}};
    static constexpr Choice terminals[] = {{"auto", static_cast<int>(Terminal::automatic)},
                                           {"text", static_cast<int>(Terminal::text)},
                                           {"symbols", static_cast<int>(Terminal::symbols)},
                                           {"sixel", static_cast<int>(Terminal::sixel)},
                                           {"kitty", static_cast<int>(Terminal::kitty)},
                                           {"iterm", static_cast<int>(Terminal::iterm)}};
    static constexpr Choice mutes[] = {{"0", 0}, {"1", 1}};
    // The settings that take one of a few words, in the order they are checked: their words,
    // the error's list of them, and where the choice goes.
    struct ChoiceSetting {
        const char* name;
        const Choice* choices;
        std::size_t count;
        const char* expected;
        void (*set)(Settings& s, int v);
    };
    static constexpr ChoiceSetting choosing[] = {
        {"PC98_DISPLAY", displays, std::size(displays), "auto, window or headless",
         [](Settings& s, int v) { s.display = static_cast<Display>(v); }},
        {"PC98_COLORS", colours, std::size(colours), "16 or 8",
         [](Settings& s, int v) { s.colours = static_cast<palette::Mode>(v); }},
        {"PC98_SCALE", scales, std::size(scales), "a whole number from 1 to 8",
         [](Settings& s, int v) { s.scale = v; }},
        {"PC98_TERMINAL", terminals, std::size(terminals),
         "auto, text, symbols, sixel, kitty or iterm",
         [](Settings& s, int v) { s.terminal = static_cast<Terminal>(v); }},
        {"PC98_MUTE", mutes, std::size(mutes), "0 or 1",
         [](Settings& s, int v) { s.mute = v == 1; }},
    };
    for (const ChoiceSetting& c : choosing) {
        if (const char* value = lookup(c.name); value != nullptr) {
            int v = 0;
            if (!pick(value, c.choices, c.count, v)) {
                error = bad(c.name, value, c.expected);
                return false;
            }
            c.set(s, v);
        }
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
            s.*p.field = f;
        }
    }
    // Both in one file, the trace would be overwritten by the snapshots or corrupt them.
    if (!s.snapshot.empty() && !s.trace.empty() && same_regular_file(s.snapshot, s.trace)) {
        error = bad("PC98_SNAPSHOT", s.snapshot.c_str(), "a file other than PC98_TRACE's");
        return false;
    }
    // The recording, renamed over its file at the end, would take the place of either.
    const struct {
        const std::string& path;
        const char* expected;
    } others[] = {{s.trace, "a file other than PC98_TRACE's"},
                  {s.snapshot, "a file other than PC98_SNAPSHOT's"}};
    for (const auto& o : others) {
        if (!s.record.empty() && !o.path.empty() && same_regular_file(s.record, o.path)) {
            error = bad("PC98_RECORD", s.record.c_str(), o.expected);
            return false;
        }
    }
    // A file that standard input, output or error is: writing it would destroy the keys
    // being read or the text written there.
    static const char* const other_than_stream[] = {"a file other than standard input's",
                                                    "a file other than standard output's",
                                                    "a file other than standard error's"};
    for (const PathSetting& p : paths) {
        const std::string& path = s.*p.field;
        if (const int fd = path.empty() ? -1 : standard_stream_of(path); fd >= 0) {
            error = bad(p.name, path.c_str(), other_than_stream[fd]);
            return false;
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
        s.line_rate_set = true;
    }
    return true;
}

} // namespace host
