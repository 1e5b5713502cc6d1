// Key translation shared by the window and the page: the browser's key names, control keys,
// Ctrl+letter, the kana lock and input-method text.
#include "host/controls/keytable.h"

#include <cstring>

#include "host/text/unicode.h"

namespace keys {

namespace {

// The PC-98 kana layout by key position: unshifted byte, shifted byte (0: same as unshifted).
// On a JIS keyboard "^" sits where US has "=", "@" where US has "[", "[" where US has "]",
// ":" where US has "'", "]" is the key left of Return (Linux reports it as backslash), and
// "¥" and "_" are the two extra JIS keys.
struct KanaKey {
    Scan key;
    std::uint8_t plain;
    std::uint8_t shifted;
};

// kana_byte scans this from the top and takes the first match, so a key should have one row. Every
// byte here lies in 0xA1 to 0xDF, which leaves 0 free to mean "no kana". The backslash and
// non_us_hash rows carry the same pair, so either position gives the same kana.
constexpr KanaKey kana_layout[] = {
    {Scan::d1, 0xC7, 0},
    {Scan::d2, 0xCC, 0},
    {Scan::d3, 0xB1, 0xA7},
    {Scan::d4, 0xB3, 0xA9},
    {Scan::d5, 0xB4, 0xAA},
    {Scan::d6, 0xB5, 0xAB},
    {Scan::d7, 0xD4, 0xAC},
    {Scan::d8, 0xD5, 0xAD},
    {Scan::d9, 0xD6, 0xAE},
    {Scan::d0, 0xDC, 0xA6},
    {Scan::minus, 0xCE, 0},
    {Scan::equals, 0xCD, 0},
    {Scan::international3, 0xB0, 0},
    {letter_key('q'), 0xC0, 0},
    {letter_key('w'), 0xC3, 0},
    {letter_key('e'), 0xB2, 0xA8},
    {letter_key('r'), 0xBD, 0},
    {letter_key('t'), 0xB6, 0},
    {letter_key('y'), 0xDD, 0},
    {letter_key('u'), 0xC5, 0},
    {letter_key('i'), 0xC6, 0},
    {letter_key('o'), 0xD7, 0},
    {letter_key('p'), 0xBE, 0},
    {Scan::left_bracket, 0xDE, 0},
    {Scan::right_bracket, 0xDF, 0xA2},
    {letter_key('a'), 0xC1, 0},
    {letter_key('s'), 0xC4, 0},
    {letter_key('d'), 0xBC, 0},
    {letter_key('f'), 0xCA, 0},
    {letter_key('g'), 0xB7, 0},
    {letter_key('h'), 0xB8, 0},
    {letter_key('j'), 0xCF, 0},
    {letter_key('k'), 0xC9, 0},
    {letter_key('l'), 0xD8, 0},
    {Scan::semicolon, 0xDA, 0},
    {Scan::apostrophe, 0xB9, 0},
    {Scan::backslash, 0xD1, 0xA3},
    {Scan::non_us_hash, 0xD1, 0xA3},
    {letter_key('z'), 0xC2, 0xAF},
    {letter_key('x'), 0xBB, 0},
    {letter_key('c'), 0xBF, 0},
    {letter_key('v'), 0xCB, 0},
    {letter_key('b'), 0xBA, 0},
    {letter_key('n'), 0xD0, 0},
    {letter_key('m'), 0xD3, 0},
    {Scan::comma, 0xC8, 0xA4},
    {Scan::period, 0xD9, 0xA1},
    {Scan::slash, 0xD2, 0xA5},
    {Scan::international1, 0xDB, 0},
};

// The browser's names of the key positions that mean something (the letters aside).
struct CodeKey {
    const char* code;
    Scan key;
};

// Names are matched whole and case-sensitively. The letter keys have no rows because scan_of_code
// works them out from the name itself.
constexpr CodeKey code_keys[] = {
    {"Digit1", Scan::d1},
    {"Digit2", Scan::d2},
    {"Digit3", Scan::d3},
    {"Digit4", Scan::d4},
    {"Digit5", Scan::d5},
    {"Digit6", Scan::d6},
    {"Digit7", Scan::d7},
    {"Digit8", Scan::d8},
    {"Digit9", Scan::d9},
    {"Digit0", Scan::d0},
    {"Enter", Scan::enter},
    {"NumpadEnter", Scan::kp_enter},
    {"Escape", Scan::escape},
    {"Backspace", Scan::backspace},
    {"Tab", Scan::tab},
    {"Space", Scan::space},
    {"Minus", Scan::minus},
    {"Equal", Scan::equals},
    {"BracketLeft", Scan::left_bracket},
    {"BracketRight", Scan::right_bracket},
    {"Backslash", Scan::backslash},
    {"Semicolon", Scan::semicolon},
    {"Quote", Scan::apostrophe},
    {"Backquote", Scan::grave},
    {"Comma", Scan::comma},
    {"Period", Scan::period},
    {"Slash", Scan::slash},
    {"F1", Scan::f1},
    {"F7", Scan::f7},
    {"F8", Scan::f8},
    {"F9", Scan::f9},
    {"F10", Scan::f10},
    {"F11", Scan::f11},
    {"F12", Scan::f12},
    {"Pause", Scan::pause},
    {"End", Scan::end},
    {"ContextMenu", Scan::application},
    {"IntlRo", Scan::international1},
    {"KanaMode", Scan::international2},
    {"IntlYen", Scan::international3},
    {"Lang3", Scan::lang3},
    {"Lang4", Scan::lang4},
};

// The only helper that fills in a byte for the machine; act leaves it 0, so a nonzero byte goes
// only with Action::byte.
Key byte(std::uint8_t b)
{
    return {Action::byte, b};
}

Key act(Action a)
{
    return {a, 0};
}

} // namespace

// Letters are computed, other names looked up; a name found neither way gives Scan::unknown.
// `code` must be NUL-terminated.
Scan scan_of_code(const char* code)
{
    // The order of the tests keeps the reads inside the string: a bare "Key" fails at code[3], its
    // NUL, before code[4] is read. "KeyQ" becomes letter_key('q'), while "KeyQQ" fails the last
    // test.
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0') {
        return letter_key(static_cast<char>(code[3] - 'A' + 'a'));
    }
    for (const CodeKey& c : code_keys) {
        if (std::strcmp(code, c.code) == 0) {
            return c.key;
        }
    }
    return Scan::unknown;
}

// Returns 0 for a key without kana, which translate takes as no match. With shift, d3 gives 0xA7
// instead of 0xB1, but d1, whose shifted entry is 0, stays 0xC7.
std::uint8_t kana_byte(Scan key, bool shift)
{
    for (const KanaKey& k : kana_layout) {
        if (k.key == key) {
            return shift && k.shifted != 0 ? k.shifted : k.plain;
        }
    }
    return 0;
}

// The first rule that fits decides: host keys, Alt, Return, the other control keys, Ctrl, then
// kana. An empty Key means that nothing here claims the press, as for a plain letter with the kana
// lock off. `letter` matters only with Ctrl; kana goes by the position in `key`.
Key translate(Scan key, char letter, unsigned mods, bool kana)
{
    const bool alt = (mods & Mod::alt) != 0;
    const bool ctrl = (mods & Mod::ctrl) != 0;
    const bool enter = key == Scan::enter || key == Scan::kp_enter;
    // The host's keys follow the emulators': F12 a screenshot and Shift+F12 a recording, F10
    // flat out (the throttle off), F11 fullscreen, F1 help.
    switch (key) {
    case Scan::f1:
        return act(Action::help);
    case Scan::f7:
        return act(Action::slower);
    case Scan::f8:
        return act(Action::faster);
    case Scan::f9:
        return act(Action::pause);
    case Scan::f10:
        return act(Action::flat_out);
    case Scan::f11:
        return act(Action::fullscreen);
    case Scan::f12:
        return act((mods & Mod::shift) != 0 ? Action::record : Action::screenshot);
    case Scan::pause:
    case Scan::end:
        return act(Action::stop);
    case Scan::international2: // Katakana/Hiragana on a JIS keyboard
    case Scan::lang3:
    case Scan::lang4:
    case Scan::application:
    case Scan::menu:
        return act(Action::toggle_kana);
    default:
        break;
    }
    // Must come before the Return test, or Alt+Return would type a CR instead of switching to
    // fullscreen. Alt with any other key that gets this far gives nothing, even with Ctrl or the
    // kana lock on.
    if (alt) {
        return enter ? act(Action::fullscreen) : Key{};
    }
    if (enter) {
        return byte(0x0D);
    }
    // Tested ahead of Ctrl and kana, so these keys send the same byte whatever those two say.
    switch (key) {
    case Scan::backspace:
        return byte(0x08);
    case Scan::tab:
        return byte(0x09);
    case Scan::escape:
        return byte(0x1B);
    default:
        break;
    }
    if (ctrl) {
        // Maps a to z onto 0x01 to 0x1A: 'c' gives 3. An upper-case letter fails the range and
        // gives an empty Key.
        if (letter >= 'a' && letter <= 'z') {
            return byte(static_cast<std::uint8_t>(letter - 'a' + 1));
        }
        return Key{};
    }
    if (kana) {
        // Space has no row in kana_layout, so without this it would give nothing while the lock is
        // on.
        if (key == Scan::space) {
            return byte(0x20);
        }
        if (const std::uint8_t b = kana_byte(key, (mods & Mod::shift) != 0); b != 0) {
            return byte(b);
        }
    }
    return Key{};
}

// Returns the number of bytes written, at most `room`, and adds no terminating NUL. Characters
// that cannot be converted are dropped, and the rest keep their order.
std::size_t text_to_sjis(const char* utf8, std::uint8_t* out, std::size_t room)
{
    std::size_t written = 0;
    const std::size_t n = std::strlen(utf8);
    std::size_t i = 0;
    while (i < n) {
        const auto* p = reinterpret_cast<const unsigned char*>(utf8 + i);
        const unsigned char lead = p[0];
        char32_t u = 0;
        const std::size_t len = unicode::get_utf8(p, n - i, u);
        if (len == 0) {
            // Advancing a single byte lets decoding pick up again at the next valid character.
            ++i; // a stray byte, a character cut short, or a form that spells none: not text
            continue;
        }
        std::uint8_t bytes[2];
        // Stays 0 for control characters, DEL and characters without a Shift-JIS code; these write
        // nothing, yet the loop still steps over them.
        std::size_t got = 0;
        if (len == 1) {
            if (lead >= 0x20 && lead < 0x7F) {
                bytes[0] = lead;
                got = 1;
            }
        } else if (const std::uint16_t code = unicode::sjis_of_unicode(u); code > 0xFF) {
            // Lead byte first: 0x82A0 is stored as 0x82, 0xA0.
            bytes[0] = static_cast<std::uint8_t>(code >> 8);
            bytes[1] = static_cast<std::uint8_t>(code & 0xFF);
            got = 2;
        } else if (code != 0) {
            bytes[0] = static_cast<std::uint8_t>(code);
            got = 1;
        }
        // `written` never exceeds `room`, so the subtraction cannot wrap. With room 3 and 2 bytes
        // written, a two-byte character ends the loop instead of being split, and no shorter one
        // after it is tried.
        if (got > room - written) {
            break;
        }
        std::memcpy(out + written, bytes, got);
        written += got;
        i += len;
    }
    return written;
}

} // namespace keys
