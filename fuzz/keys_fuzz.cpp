// Fuzz target: the window's key translation with any scancode, keycode, modifiers and
// input-method text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/window/keys.h"
#include "machine/sjis.h"

namespace {

std::uint32_t uint32_at(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

} // namespace

// Input: scancode and keycode (32 bits each, little-endian), modifiers (16 bits), a byte of
// flags (bit 0 the kana lock, bit 1 shift for `kana_byte`), the room for text in bytes, then
// the text as UTF-8 or anything else.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t n)
{
    if (n < 12) {
        return 0;
    }
    // Every scancode SDL can report; a value beyond the enumeration would not be one.
    const auto scancode = static_cast<SDL_Scancode>(uint32_at(data) % SDL_NUM_SCANCODES);
    const auto keycode = static_cast<SDL_Keycode>(uint32_at(data + 4));
    const auto mods = static_cast<std::uint16_t>(data[8] | data[9] << 8);
    const bool kana = (data[10] & 1) != 0;
    const keys::Key k = keys::translate(scancode, keycode, mods, kana);
    if (k.action > keys::Action::record || (k.action != keys::Action::byte && k.byte != 0)) {
        std::abort();
    }
    const std::uint8_t kb = keys::kana_byte(scancode, (data[10] & 2) != 0);
    if (kb != 0 && (kb < 0xA1 || kb > 0xDF)) {
        std::abort(); // the kana layout gives JIS X 0201 katakana only
    }

    const std::size_t room = data[11];
    const std::string text(reinterpret_cast<const char*>(data + 12), n - 12);
    std::uint8_t out[256 + 4];
    std::memset(out, 0xEE, sizeof out);
    const std::size_t got = keys::text_to_sjis(text.c_str(), out, room);
    if (got > room || out[room] != 0xEE) {
        std::abort(); // never past the room it was given
    }
    // Whole, valid Shift-JIS characters, none of them a control character.
    for (std::size_t i = 0; i < got;) {
        const sjis::Char c = sjis::decode(out + i, got - i);
        if (!c.valid || (!c.wide && (c.code < 0x20 || c.code == 0x7F))) {
            std::abort();
        }
        i += c.length;
    }
    return 0;
}
