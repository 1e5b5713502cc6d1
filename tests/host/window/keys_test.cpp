// The window's key translation: control keys, Ctrl+letter, switches, the kana layout, IME text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/window/keys.h"

namespace {

using keys::Action;

struct Press {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    std::uint16_t mods;
    bool kana;
    Action action;
    std::uint8_t byte;
};

constexpr Press presses[] = {
    {"Return", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, false, Action::byte, 0x0D},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, false, Action::byte, 0x0D},
    {"Return in kana", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, true, Action::byte, 0x0D},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, false, Action::byte, 0x08},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, false, Action::byte, 0x09},
    {"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, true, Action::byte, 0x1B},
    {"Ctrl+A", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, false, Action::byte, 0x01},
    {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL, false, Action::byte, 0x03},
    {"Ctrl+Z", SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL, true, Action::byte, 0x1A},
    // Ctrl+letter follows the layout's letter, not the key's place (AZERTY: A where Q is).
    {"Ctrl+A on AZERTY", SDL_SCANCODE_Q, SDLK_a, KMOD_LCTRL, false, Action::byte, 0x01},
    {"Ctrl+digit", SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL, false, Action::none, 0},
    // Printable keys give their text through the host's text input, not here.
    {"letter", SDL_SCANCODE_Y, SDLK_y, KMOD_NONE, false, Action::none, 0},
    {"digit", SDL_SCANCODE_3, SDLK_3, KMOD_LSHIFT, false, Action::none, 0},
    {"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, false, Action::none, 0},
    {"Space in kana", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, true, Action::byte, 0x20},
    {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, false, Action::none, 0},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, false, Action::help, 0},
    {"F2, no host key", SDL_SCANCODE_F2, SDLK_F2, KMOD_NONE, false, Action::none, 0},
    {"Shift+F6, no host key", SDL_SCANCODE_F6, SDLK_F6, KMOD_LSHIFT, true, Action::none, 0},
    {"F7", SDL_SCANCODE_F7, SDLK_F7, KMOD_NONE, false, Action::slower, 0},
    {"F8 in kana", SDL_SCANCODE_F8, SDLK_F8, KMOD_NONE, true, Action::faster, 0},
    {"Ctrl+F9", SDL_SCANCODE_F9, SDLK_F9, KMOD_LCTRL, false, Action::pause, 0},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, false, Action::flat_out, 0},
    {"Shift+F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_RSHIFT, false, Action::record, 0},
    {"Alt+F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_LALT, false, Action::screenshot, 0},
    {"Alt+letter", SDL_SCANCODE_Y, SDLK_y, KMOD_LALT, true, Action::none, 0},
    {"Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, false, Action::stop, 0},
    {"End", SDL_SCANCODE_END, SDLK_END, KMOD_NONE, true, Action::stop, 0},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, false, Action::screenshot, 0},
    {"F11", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, false, Action::fullscreen, 0},
    {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, false, Action::fullscreen, 0},
    {"Katakana/Hiragana", SDL_SCANCODE_INTERNATIONAL2, SDLK_UNKNOWN, KMOD_NONE, false,
     Action::toggle_kana, 0},
    {"Katakana", SDL_SCANCODE_LANG3, SDLK_UNKNOWN, KMOD_NONE, true, Action::toggle_kana, 0},
    {"Hiragana", SDL_SCANCODE_LANG4, SDLK_UNKNOWN, KMOD_NONE, false, Action::toggle_kana, 0},
    {"Menu", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, KMOD_NONE, true, Action::toggle_kana, 0},
    {"kana Y", SDL_SCANCODE_Y, SDLK_y, KMOD_NONE, true, Action::byte, 0xDD},
    {"kana Shift+Y (no small kana)", SDL_SCANCODE_Y, SDLK_y, KMOD_RSHIFT, true, Action::byte, 0xDD},
    {"kana Shift+3", SDL_SCANCODE_3, SDLK_3, KMOD_LSHIFT, true, Action::byte, 0xA7},
    {"kana Caps Lock is not Shift", SDL_SCANCODE_3, SDLK_3, KMOD_CAPS, true, Action::byte, 0xB1},
    {"kana Ctrl+Y is still Ctrl", SDL_SCANCODE_Y, SDLK_y, KMOD_LCTRL, true, Action::byte, 0x19},
    {"kana keypad digit", SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_NUM, true, Action::none, 0},
};

TEST(Keys, Translate)
{
    for (const Press& p : presses) {
        const keys::Key k = keys::translate(p.scancode, p.keycode, p.mods, p.kana);
        EXPECT_EQ(static_cast<int>(k.action), static_cast<int>(p.action)) << p.what;
        EXPECT_EQ(k.byte, p.byte) << p.what;
    }
}

// The PC-98 kana layout by key position: what must hold of every key, and a few rows of it.
TEST(Keys, KanaLayout)
{
    std::vector<int> keys_giving(256, 0);
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        const auto sc = static_cast<SDL_Scancode>(code);
        const std::uint8_t plain = keys::kana_byte(sc, false);
        const std::uint8_t shifted = keys::kana_byte(sc, true);
        if (plain == 0) {
            EXPECT_EQ(shifted, 0) << code;
            continue;
        }
        // Every kana key gives a half-width katakana byte; Shift gives the same or a small kana
        // (0xA1 to 0xAF: the punctuation and small kana of JIS X 0201).
        EXPECT_GE(plain, 0xA6) << code;
        EXPECT_LE(plain, 0xDF) << code;
        EXPECT_TRUE(shifted == plain || (shifted >= 0xA1 && shifted <= 0xAF)) << code;
        // The whole translation agrees, with the kana lock on; with it off the key is text.
        EXPECT_EQ(keys::translate(sc, SDLK_UNKNOWN, KMOD_NONE, true).byte, plain) << code;
        EXPECT_EQ(keys::translate(sc, SDLK_UNKNOWN, KMOD_SHIFT, true).byte, shifted) << code;
        EXPECT_EQ(keys::translate(sc, SDLK_UNKNOWN, KMOD_NONE, false).action, Action::none) << code;
        ++keys_giving[plain];
        if (shifted != plain) {
            ++keys_giving[shifted];
        }
    }
    // Together the keys give every half-width katakana byte, 0xA1 to 0xDF, each from one key
    // (the ] key has two scancodes, one for each keyboard standard).
    for (int b = 0xA1; b <= 0xDF; ++b) {
        const int expected = b == 0xD1 || b == 0xA3 ? 2 : 1;
        EXPECT_EQ(keys_giving[static_cast<std::size_t>(b)], expected) << std::hex << b;
    }
    // Rows of the layout as printed on a JIS keyboard: key, unshifted, shifted.
    const struct {
        SDL_Scancode scancode;
        std::uint8_t plain;
        std::uint8_t shifted;
    } rows[] = {
        {SDL_SCANCODE_Y, 0xDD, 0xDD},              // ン: a yes at the question
        {SDL_SCANCODE_3, 0xB1, 0xA7},              // ア, ァ
        {SDL_SCANCODE_0, 0xDC, 0xA6},              // ワ, ヲ
        {SDL_SCANCODE_Z, 0xC2, 0xAF},              // ツ, ッ
        {SDL_SCANCODE_BACKSLASH, 0xD1, 0xA3},      // ] on Linux: ム, 」
        {SDL_SCANCODE_NONUSHASH, 0xD1, 0xA3},      // ] on USB keyboards
        {SDL_SCANCODE_INTERNATIONAL3, 0xB0, 0xB0}, // ¥: ー
        {SDL_SCANCODE_INTERNATIONAL1, 0xDB, 0xDB}, // _: ロ
        {SDL_SCANCODE_PERIOD, 0xD9, 0xA1},         // ル, 。
    };
    for (const auto& r : rows) {
        EXPECT_EQ(keys::kana_byte(r.scancode, false), r.plain) << r.scancode;
        EXPECT_EQ(keys::kana_byte(r.scancode, true), r.shifted) << r.scancode;
    }
    EXPECT_EQ(keys::kana_byte(SDL_SCANCODE_GRAVE, false), 0);
    EXPECT_EQ(keys::kana_byte(SDL_SCANCODE_SPACE, true), 0);
}

// The page's key positions (KeyboardEvent.code) are the window's (SDL's scancodes): every key
// the page names lands where SDL puts the same key, and both translate it alike.
TEST(Keys, BrowserKeyNamesAreTheWindowsPositions)
{
    const struct {
        const char* code;
        SDL_Scancode scancode;
    } rows[] = {
        {"KeyA", SDL_SCANCODE_A},
        {"KeyQ", SDL_SCANCODE_Q},
        {"KeyY", SDL_SCANCODE_Y},
        {"KeyZ", SDL_SCANCODE_Z},
        {"Digit1", SDL_SCANCODE_1},
        {"Digit5", SDL_SCANCODE_5},
        {"Digit9", SDL_SCANCODE_9},
        {"Digit0", SDL_SCANCODE_0},
        {"Enter", SDL_SCANCODE_RETURN},
        {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
        {"Escape", SDL_SCANCODE_ESCAPE},
        {"Backspace", SDL_SCANCODE_BACKSPACE},
        {"Tab", SDL_SCANCODE_TAB},
        {"Space", SDL_SCANCODE_SPACE},
        {"Minus", SDL_SCANCODE_MINUS},
        {"Equal", SDL_SCANCODE_EQUALS},
        {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
        {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
        {"Backslash", SDL_SCANCODE_BACKSLASH},
        {"Semicolon", SDL_SCANCODE_SEMICOLON},
        {"Quote", SDL_SCANCODE_APOSTROPHE},
        {"Backquote", SDL_SCANCODE_GRAVE},
        {"Comma", SDL_SCANCODE_COMMA},
        {"Period", SDL_SCANCODE_PERIOD},
        {"Slash", SDL_SCANCODE_SLASH},
        {"F1", SDL_SCANCODE_F1},
        {"F7", SDL_SCANCODE_F7},
        {"F8", SDL_SCANCODE_F8},
        {"F9", SDL_SCANCODE_F9},
        {"F10", SDL_SCANCODE_F10},
        {"F11", SDL_SCANCODE_F11},
        {"F12", SDL_SCANCODE_F12},
        {"Pause", SDL_SCANCODE_PAUSE},
        {"End", SDL_SCANCODE_END},
        {"ContextMenu", SDL_SCANCODE_APPLICATION},
        {"IntlRo", SDL_SCANCODE_INTERNATIONAL1},
        {"KanaMode", SDL_SCANCODE_INTERNATIONAL2},
        {"IntlYen", SDL_SCANCODE_INTERNATIONAL3},
        {"Lang3", SDL_SCANCODE_LANG3},
        {"Lang4", SDL_SCANCODE_LANG4},
    };
    for (const auto& r : rows) {
        const keys::Scan page = keys::scan_of_code(r.code);
        EXPECT_EQ(static_cast<int>(page), static_cast<int>(r.scancode)) << r.code;
        for (const bool kana : {false, true}) {
            for (const unsigned mods : {0u, unsigned{keys::Mod::shift}}) {
                const keys::Key a = keys::translate(page, 0, mods, kana);
                const keys::Key b = keys::translate(r.scancode, SDLK_UNKNOWN,
                                                    mods != 0 ? KMOD_LSHIFT : KMOD_NONE, kana);
                EXPECT_EQ(a.action, b.action) << r.code;
                EXPECT_EQ(a.byte, b.byte) << r.code;
            }
        }
    }
    // Names of keys without meaning, and near misses, are no key.
    for (const char* code : {"", "Key", "Keya", "KeyAB", "F2", "ShiftLeft", "Numpad1", "comma"}) {
        EXPECT_EQ(keys::scan_of_code(code), keys::Scan::unknown) << '"' << code << '"';
    }
}

std::string sjis(const char* utf8, std::size_t room = 64)
{
    std::uint8_t out[64];
    const std::size_t n = keys::text_to_sjis(utf8, out, room);
    return std::string(reinterpret_cast<const char*>(out), n);
}

TEST(Keys, TextToShiftJis)
{
    struct Case {
        const char* what;
        const char* utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {"ASCII", "y3 +", "y3 +"},
        {"backslash and tilde stay ASCII", "\\~", "\\~"},
        {"hiragana from an IME", "\xE3\x81\x82", "\x82\xA0"}, // あ
        {"kanji", "\xE6\x9E\x9D", "\x8E\x7D"},                // 枝
        {"full-width digit", "\xEF\xBC\x91", "\x82\x50"},     // １
        {"half-width katakana", "\xEF\xBE\x9D", "\xDD"},      // ﾝ
        {"mixed",
         "a\xE3\x81\x82"
         "b",
         "a\x82\xA0"
         "b"},
        {"outside Shift-JIS dropped", "\xF0\x9F\x98\x80x\xE2\x82\xAC", "x"}, // 😀x€
        {"control characters dropped",
         "\t\x7F"
         "a",
         "a"},
        {"bad UTF-8 dropped", "\xC3(\xFF\xE3\x81", "("},
        // The full-width forms that not every C library's table has: the same bytes in all.
        {"full-width ＼ ￠ ￡ ￢", "\xEF\xBC\xBC\xEF\xBF\xA0\xEF\xBF\xA1\xEF\xBF\xA2",
         "\x81\x5F\x81\x91\x81\x92\x81\xCA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sjis(c.utf8), c.bytes) << c.what;
    }
    // A full keyboard buffer takes what fits, and never half a character.
    EXPECT_EQ(sjis("a\xE3\x81\x82", 2), "a");
    EXPECT_EQ(sjis("ab", 0), "");
}

} // namespace
