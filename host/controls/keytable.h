// Key translation without any toolkit: key positions as USB HID usages, the kana layout, and
// input-method text to Shift-JIS. The window (host/window/keys.h) and the page (host/web/web.cpp)
// share it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/text/utf8.h"

namespace keys {

// A key's position: its USB HID keyboard usage (page 07h). SDL's scancodes are these same
// numbers; the page maps KeyboardEvent.code to them. Only the keys that mean something to the
// machine are named; any other number is a key without meaning.
enum class Scan : int {
    unknown = 0,
    a = 4,
    c = 6,
    q = 20,
    y = 28,
    z = 29,
    d1 = 30,
    d2,
    d3,
    d4,
    d5,
    d6,
    d7,
    d8,
    d9,
    d0,
    enter = 40,
    escape = 41,
    backspace = 42,
    tab = 43,
    space = 44,
    minus = 45,
    equals = 46,
    left_bracket = 47,
    right_bracket = 48,
    backslash = 49,
    non_us_hash = 50,
    semicolon = 51,
    apostrophe = 52,
    grave = 53,
    comma = 54,
    period = 55,
    slash = 56,
    f1 = 58,
    f7 = 64,
    f8 = 65,
    f9 = 66,
    f10 = 67,
    f11 = 68,
    f12 = 69,
    pause = 72,
    end = 77,
    kp_enter = 88,
    application = 101,
    menu = 118,
    international1 = 135,
    international2 = 136,
    international3 = 137,
    lang3 = 146,
    lang4 = 147,
};

// The key at the position a browser names (KeyboardEvent.code: "KeyA", "Digit1", "Comma",
// "F10", "IntlYen", ...); Scan::unknown for a position without meaning to the machine. Called
// by the page for every key that goes down.
Scan scan_of_code(const char* code);

// The letter keys a to z are consecutive usages.
constexpr Scan letter_key(char lower)
{
    return static_cast<Scan>(static_cast<int>(Scan::a) + (lower - 'a'));
}

// Modifier bits held with a key.
enum Mod : unsigned { shift = 1, ctrl = 2, alt = 4 };

// What one key press asks for. `byte` is set only for Action::byte. The host's own keys (help,
// the drawing's pace, pause, recording, screenshot, fullscreen) are F-keys, which the program
// never reads: the machine never sees them.
enum class Action : std::uint8_t {
    none,
    byte,
    toggle_kana,
    stop,
    screenshot,
    fullscreen,
    help,     // F1: the overlay of the host's keys, on or off
    slower,   // F7: half the pace
    faster,   // F8: twice the pace
    pause,    // F9: the drawing paused or going on
    flat_out, // F10: flat out, or back to the pace before
    record,   // Shift+F12: recording to a GIF started or stopped (the last action)
};

struct Key {
    Action action = Action::none;
    std::uint8_t byte = 0;
};

// The key's meaning, from its position, the lowercase letter 'a' to 'z' that the host's
// layout gives it (0 for none; for Ctrl+letter), the modifiers held and the kana lock. Keys
// that type printable ASCII give Action::none here: their text comes from the host's text
// input (`text_to_sjis`); with the kana lock on, the kana keys and Space give their byte here
// instead and the host's text is to be ignored.
Key translate(Scan key, char letter, unsigned mods, bool kana);

// The JIS X 0201 byte of the PC-98 kana layout at a key position (the small kana with
// `shift` where the key has one); 0 for a key without kana.
std::uint8_t kana_byte(Scan key, bool shift);

// Bytes of the UTF-8 character that starts with `lead` (host/text/utf8.h): 1 for ASCII, 2 to
// 4 for a lead byte of a longer one, 0 for a byte that starts none.
using unicode::utf8_length;

// Converts text from the host's text input (UTF-8, as from an input method) to the machine's
// Shift-JIS bytes: printable ASCII as it is, other characters by the build's table
// (unicode::sjis_of_unicode); a character outside Shift-JIS, a control character and bad UTF-8
// are dropped. Writes at most `room` bytes to `out`, never splitting a character, and returns
// how many it wrote.
std::size_t text_to_sjis(const char* utf8, std::uint8_t* out, std::size_t room);

} // namespace keys
