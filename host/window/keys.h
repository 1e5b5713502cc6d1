// The window's keyboard: SDL's keys and text to the machine's key bytes (host/controls/keytable.h).
#pragma once

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <cstddef>
#include <cstdint>

#include "host/controls/keytable.h"

namespace keys {

// The key's meaning, from its position (`scancode`), the symbol the host's layout gives it
// (`keycode`, for Ctrl+letter), the modifiers held (SDL_Keymod bits) and the kana lock.
// Keys that type printable ASCII give Action::none here: their text comes from the host's text
// input (`text_to_sjis`); with the kana lock on, the kana keys and Space give their byte here
// instead and the host's text is to be ignored. Called by the window for every key down.
Key translate(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mods, bool kana);

// The JIS X 0201 byte of the PC-98 kana layout at a key position (the small kana with
// `shift` where the key has one); 0 for a key without kana.
std::uint8_t kana_byte(SDL_Scancode scancode, bool shift);

} // namespace keys
