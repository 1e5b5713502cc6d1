// The window's keys: SDL's scancodes, keycodes and modifiers into the shared key table.
#include "host/window/keys.h"

namespace keys {

namespace {

// SDL's scancodes are the USB HID usages that keys::Scan names, so a scancode is a Scan as
// it is. Held here for every key the table names.
static_assert(static_cast<int>(Scan::a) == SDL_SCANCODE_A);
static_assert(static_cast<int>(Scan::c) == SDL_SCANCODE_C);
static_assert(static_cast<int>(Scan::q) == SDL_SCANCODE_Q);
static_assert(static_cast<int>(Scan::y) == SDL_SCANCODE_Y);
static_assert(static_cast<int>(Scan::z) == SDL_SCANCODE_Z);
// The digit row's scancodes run 1 to 9 and then 0 (30 to 39), so d1 and d0 are its two ends, with
// 0 last.
static_assert(static_cast<int>(Scan::d1) == SDL_SCANCODE_1);
static_assert(static_cast<int>(Scan::d0) == SDL_SCANCODE_0);
static_assert(static_cast<int>(Scan::enter) == SDL_SCANCODE_RETURN);
static_assert(static_cast<int>(Scan::escape) == SDL_SCANCODE_ESCAPE);
static_assert(static_cast<int>(Scan::backspace) == SDL_SCANCODE_BACKSPACE);
static_assert(static_cast<int>(Scan::tab) == SDL_SCANCODE_TAB);
static_assert(static_cast<int>(Scan::space) == SDL_SCANCODE_SPACE);
static_assert(static_cast<int>(Scan::minus) == SDL_SCANCODE_MINUS);
static_assert(static_cast<int>(Scan::equals) == SDL_SCANCODE_EQUALS);
static_assert(static_cast<int>(Scan::left_bracket) == SDL_SCANCODE_LEFTBRACKET);
static_assert(static_cast<int>(Scan::right_bracket) == SDL_SCANCODE_RIGHTBRACKET);
static_assert(static_cast<int>(Scan::backslash) == SDL_SCANCODE_BACKSLASH);
// This key has a usage of its own, 50 against the backslash's 49, so neither check covers the
// other.
static_assert(static_cast<int>(Scan::non_us_hash) == SDL_SCANCODE_NONUSHASH);
static_assert(static_cast<int>(Scan::semicolon) == SDL_SCANCODE_SEMICOLON);
static_assert(static_cast<int>(Scan::apostrophe) == SDL_SCANCODE_APOSTROPHE);
static_assert(static_cast<int>(Scan::grave) == SDL_SCANCODE_GRAVE);
static_assert(static_cast<int>(Scan::comma) == SDL_SCANCODE_COMMA);
static_assert(static_cast<int>(Scan::period) == SDL_SCANCODE_PERIOD);
static_assert(static_cast<int>(Scan::slash) == SDL_SCANCODE_SLASH);
static_assert(static_cast<int>(Scan::f1) == SDL_SCANCODE_F1);
static_assert(static_cast<int>(Scan::f7) == SDL_SCANCODE_F7);
static_assert(static_cast<int>(Scan::f8) == SDL_SCANCODE_F8);
static_assert(static_cast<int>(Scan::f9) == SDL_SCANCODE_F9);
static_assert(static_cast<int>(Scan::f10) == SDL_SCANCODE_F10);
static_assert(static_cast<int>(Scan::f11) == SDL_SCANCODE_F11);
static_assert(static_cast<int>(Scan::f12) == SDL_SCANCODE_F12);
static_assert(static_cast<int>(Scan::pause) == SDL_SCANCODE_PAUSE);
static_assert(static_cast<int>(Scan::end) == SDL_SCANCODE_END);
static_assert(static_cast<int>(Scan::kp_enter) == SDL_SCANCODE_KP_ENTER);
static_assert(static_cast<int>(Scan::application) == SDL_SCANCODE_APPLICATION);
static_assert(static_cast<int>(Scan::menu) == SDL_SCANCODE_MENU);
// The keys from here to lang4 are those a Japanese keyboard adds; Katakana and Hiragana are lang3
// and lang4.
static_assert(static_cast<int>(Scan::international1) == SDL_SCANCODE_INTERNATIONAL1);
static_assert(static_cast<int>(Scan::international2) == SDL_SCANCODE_INTERNATIONAL2);
static_assert(static_cast<int>(Scan::international3) == SDL_SCANCODE_INTERNATIONAL3);
static_assert(static_cast<int>(Scan::lang3) == SDL_SCANCODE_LANG3);
static_assert(static_cast<int>(Scan::lang4) == SDL_SCANCODE_LANG4);
// `translate` relies on this: a keycode from SDLK_a to SDLK_z, 97 to 122, can be cast to char and
// is then the lower-case ASCII letter.
static_assert(SDLK_z - SDLK_a == 25 && SDLK_a == 'a');

// Folds SDL's left and right modifier bits into one Mod bit each. Caps Lock, Num Lock and the GUI
// keys are dropped, so a left Shift with Num Lock on gives Mod::shift alone.
unsigned mods_of(std::uint16_t sdl)
{
    unsigned m = 0;
    // KMOD_SHIFT, like the two masks below, holds both the left and the right bit, so the test
    // must be for non-zero: equality would need both keys held.
    if ((sdl & KMOD_SHIFT) != 0) {
        m |= Mod::shift;
    }
    if ((sdl & KMOD_CTRL) != 0) {
        m |= Mod::ctrl;
    }
    if ((sdl & KMOD_ALT) != 0) {
        m |= Mod::alt;
    }
    return m;
}

} // namespace

Key translate(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mods, bool kana)
{
    // The letter follows the host's layout while the scancode keeps the position: on a French
    // AZERTY layout the key at Q's position gives 'a' with Scan::q. The range is tested before the
    // cast because keycodes such as the function keys' do not fit a char; those give 0, no letter.
    const char letter = keycode >= SDLK_a && keycode <= SDLK_z ? static_cast<char>(keycode) : 0;
    // The Scan argument selects the shared table's overload; with an SDL_Scancode the call would
    // not reach it.
    return translate(static_cast<Scan>(scancode), letter, mods_of(mods), kana);
}

std::uint8_t kana_byte(SDL_Scancode scancode, bool shift)
{
    // As in `translate`, the cast picks the table's overload; left out, this function would call
    // itself without end.
    return kana_byte(static_cast<Scan>(scancode), shift);
}

} // namespace keys
