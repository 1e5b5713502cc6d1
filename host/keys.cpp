// Key translation for the window: control keys, Ctrl+letter, the kana lock and input-method text.
#include "host/keys.h"

#include <cstring>
#include <iconv.h>

namespace keys {

namespace {

// The PC-98 kana layout by key position: unshifted byte, shifted byte (0: same as unshifted).
// On a JIS keyboard "^" sits where US has "=", "@" where US has "[", "[" where US has "]",
// ":" where US has "'", "]" is the key left of Return (Linux reports it as backslash), and
// "¥" and "_" are the two extra JIS keys.
struct KanaKey {
    SDL_Scancode scancode;
    std::uint8_t plain;
    std::uint8_t shifted;
};

constexpr KanaKey kana_layout[] = {
    {SDL_SCANCODE_1, 0xC7, 0},          {SDL_SCANCODE_2, 0xCC, 0},
    {SDL_SCANCODE_3, 0xB1, 0xA7},       {SDL_SCANCODE_4, 0xB3, 0xA9},
    {SDL_SCANCODE_5, 0xB4, 0xAA},       {SDL_SCANCODE_6, 0xB5, 0xAB},
    {SDL_SCANCODE_7, 0xD4, 0xAC},       {SDL_SCANCODE_8, 0xD5, 0xAD},
    {SDL_SCANCODE_9, 0xD6, 0xAE},       {SDL_SCANCODE_0, 0xDC, 0xA6},
    {SDL_SCANCODE_MINUS, 0xCE, 0},      {SDL_SCANCODE_EQUALS, 0xCD, 0},
    {SDL_SCANCODE_INTERNATIONAL3, 0xB0, 0},
    {SDL_SCANCODE_Q, 0xC0, 0},          {SDL_SCANCODE_W, 0xC3, 0},
    {SDL_SCANCODE_E, 0xB2, 0xA8},       {SDL_SCANCODE_R, 0xBD, 0},
    {SDL_SCANCODE_T, 0xB6, 0},          {SDL_SCANCODE_Y, 0xDD, 0},
    {SDL_SCANCODE_U, 0xC5, 0},          {SDL_SCANCODE_I, 0xC6, 0},
    {SDL_SCANCODE_O, 0xD7, 0},          {SDL_SCANCODE_P, 0xBE, 0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDE, 0}, {SDL_SCANCODE_RIGHTBRACKET, 0xDF, 0xA2},
    {SDL_SCANCODE_A, 0xC1, 0},          {SDL_SCANCODE_S, 0xC4, 0},
    {SDL_SCANCODE_D, 0xBC, 0},          {SDL_SCANCODE_F, 0xCA, 0},
    {SDL_SCANCODE_G, 0xB7, 0},          {SDL_SCANCODE_H, 0xB8, 0},
    {SDL_SCANCODE_J, 0xCF, 0},          {SDL_SCANCODE_K, 0xC9, 0},
    {SDL_SCANCODE_L, 0xD8, 0},          {SDL_SCANCODE_SEMICOLON, 0xDA, 0},
    {SDL_SCANCODE_APOSTROPHE, 0xB9, 0}, {SDL_SCANCODE_BACKSLASH, 0xD1, 0xA3},
    {SDL_SCANCODE_NONUSHASH, 0xD1, 0xA3},
    {SDL_SCANCODE_Z, 0xC2, 0xAF},       {SDL_SCANCODE_X, 0xBB, 0},
    {SDL_SCANCODE_C, 0xBF, 0},          {SDL_SCANCODE_V, 0xCB, 0},
    {SDL_SCANCODE_B, 0xBA, 0},          {SDL_SCANCODE_N, 0xD0, 0},
    {SDL_SCANCODE_M, 0xD3, 0},          {SDL_SCANCODE_COMMA, 0xC8, 0xA4},
    {SDL_SCANCODE_PERIOD, 0xD9, 0xA1},  {SDL_SCANCODE_SLASH, 0xD2, 0xA5},
    {SDL_SCANCODE_INTERNATIONAL1, 0xDB, 0},
};

Key byte(std::uint8_t b)
{
    return {Action::byte, b};
}

Key act(Action a)
{
    return {a, 0};
}

// Bytes of the UTF-8 character that starts with `lead`; 0 for a byte that starts none.
std::size_t utf8_length(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

} // namespace

std::uint8_t kana_byte(SDL_Scancode scancode, bool shift)
{
    for (const KanaKey& k : kana_layout) {
        if (k.scancode == scancode) {
            return shift && k.shifted != 0 ? k.shifted : k.plain;
        }
    }
    return 0;
}

Key translate(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t mods, bool kana)
{
    const bool alt = (mods & KMOD_ALT) != 0;
    const bool ctrl = (mods & KMOD_CTRL) != 0;
    const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
    // The host's keys follow the emulators': F12 a screenshot and Shift+F12 a recording, F10
    // flat out (the throttle off), F11 fullscreen, F1 help.
    switch (scancode) {
    case SDL_SCANCODE_F1:
        return act(Action::help);
    case SDL_SCANCODE_F7:
        return act(Action::slower);
    case SDL_SCANCODE_F8:
        return act(Action::faster);
    case SDL_SCANCODE_F9:
        return act(Action::pause);
    case SDL_SCANCODE_F10:
        return act(Action::flat_out);
    case SDL_SCANCODE_F11:
        return act(Action::fullscreen);
    case SDL_SCANCODE_F12:
        return act((mods & KMOD_SHIFT) != 0 ? Action::record : Action::screenshot);
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_END:
        return act(Action::stop);
    case SDL_SCANCODE_INTERNATIONAL2: // Katakana/Hiragana on a JIS keyboard
    case SDL_SCANCODE_LANG3:
    case SDL_SCANCODE_LANG4:
    case SDL_SCANCODE_APPLICATION:
    case SDL_SCANCODE_MENU:
        return act(Action::toggle_kana);
    default:
        break;
    }
    if (alt) {
        return enter ? act(Action::fullscreen) : Key{};
    }
    if (enter) {
        return byte(0x0D);
    }
    switch (scancode) {
    case SDL_SCANCODE_BACKSPACE:
        return byte(0x08);
    case SDL_SCANCODE_TAB:
        return byte(0x09);
    case SDL_SCANCODE_ESCAPE:
        return byte(0x1B);
    default:
        break;
    }
    if (ctrl) {
        if (keycode >= SDLK_a && keycode <= SDLK_z) {
            return byte(static_cast<std::uint8_t>(keycode - SDLK_a + 1));
        }
        return Key{};
    }
    if (kana) {
        if (scancode == SDL_SCANCODE_SPACE) {
            return byte(0x20);
        }
        if (const std::uint8_t b = kana_byte(scancode, (mods & KMOD_SHIFT) != 0); b != 0) {
            return byte(b);
        }
    }
    return Key{};
}

std::size_t text_to_sjis(const char* utf8, std::uint8_t* out, std::size_t room)
{
    static iconv_t to_sjis = ::iconv_open("SHIFT_JIS", "UTF-8");
    std::size_t written = 0;
    const std::size_t n = std::strlen(utf8);
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = utf8_length(lead);
        bool whole = len != 0 && i + len <= n;
        for (std::size_t j = 1; whole && j < len; ++j) {
            whole = (static_cast<unsigned char>(utf8[i + j]) & 0xC0) == 0x80;
        }
        if (!whole) {
            ++i; // a stray byte, or a character cut short: not text
            continue;
        }
        char bytes[4];
        std::size_t got = 0;
        if (len == 1) {
            if (lead >= 0x20 && lead < 0x7F) {
                bytes[0] = static_cast<char>(lead);
                got = 1;
            }
        } else if (to_sjis != reinterpret_cast<iconv_t>(-1)) {
            char in[4];
            std::memcpy(in, utf8 + i, len);
            char* ip = in;
            std::size_t il = len;
            char* op = bytes;
            std::size_t ol = sizeof bytes;
            if (::iconv(to_sjis, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1)) {
                got = sizeof bytes - ol;
            }
            ::iconv(to_sjis, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        }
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
