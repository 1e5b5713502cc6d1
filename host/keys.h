// The window's keyboard: host keys and text to the machine's key bytes, and the kana layout.
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <cstddef>
#include <cstdint>

namespace keys {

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

// The key's meaning, from its position (`scancode`), the symbol the host's layout gives it
// (`keycode`, for Ctrl+letter), the modifiers held (SDL_Keymod bits) and the kana lock.
// Keys that type printable ASCII give Action::none here: their text comes from the host's text
// input (`text_to_sjis`); with the kana lock on, the kana keys and Space give their byte
// here instead and the host's text is to be ignored. Called by the window for every key down.
Key translate(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mods, bool kana);

// The JIS X 0201 byte of the PC-98 kana layout at a key position (the small kana with
// `shift` where the key has one); 0 for a key without kana.
std::uint8_t kana_byte(SDL_Scancode scancode, bool shift);

// Converts text from the host's text input (UTF-8, as from an input method) to the machine's
// Shift-JIS bytes: printable ASCII as it is, other characters through iconv; a character
// outside Shift-JIS, a control character and bad UTF-8 are dropped. Writes at most `room`
// bytes to `out`, never splitting a character, and returns how many it wrote.
std::size_t text_to_sjis(const char* utf8, std::uint8_t* out, std::size_t room);

} // namespace keys
