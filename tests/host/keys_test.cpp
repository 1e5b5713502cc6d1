// The window's key translation: control keys, Ctrl+letter, switches, the kana layout, IME text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keys.h"

namespace {

using keys::Action;

// One key press as SDL reports it, with the state of the kana lock, and the answer keys::translate
// must give. The lock is part of the row and handed in with each call, so no row depends on an
// earlier toggle_kana row.
struct Press {
    const char* what;
    // The key's place on the keyboard. The kana layout goes by this, while Ctrl+letter goes by
    // keycode: the AZERTY row has the place of Q and the letter a, and expects 0x01.
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    std::uint16_t mods;
    bool kana;
    Action action;
    // Compared in every row, so a row whose action is not Action::byte also demands that the byte
    // be 0. For Ctrl+letter it is the letter's number in the alphabet: C is the 3rd and gives
    // 0x03, Z the 26th and gives 0x1A.
    std::uint8_t byte;
};

// Many rows exist to fix which rule wins when two could apply. With the kana lock on, Y gives
// 0xDD, but Ctrl+Y gives 0x19 and Alt+Y nothing. Return gives 0x0D, but with Alt it switches to
// full screen. F12 takes a screenshot, with or without Alt, but Shift turns it into record. A
// change in the order of the tests inside translate shows up here first.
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
    {"Menu", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, KMOD_NONE, true, Action::toggle_kana,
     0},
    {"kana Y", SDL_SCANCODE_Y, SDLK_y, KMOD_NONE, true, Action::byte, 0xDD},
    {"kana Shift+Y (no small kana)", SDL_SCANCODE_Y, SDLK_y, KMOD_RSHIFT, true, Action::byte,
     0xDD},
    {"kana Shift+3", SDL_SCANCODE_3, SDLK_3, KMOD_LSHIFT, true, Action::byte, 0xA7},
    {"kana Caps Lock is not Shift", SDL_SCANCODE_3, SDLK_3, KMOD_CAPS, true, Action::byte, 0xB1},
    {"kana Ctrl+Y is still Ctrl", SDL_SCANCODE_Y, SDLK_y, KMOD_LCTRL, true, Action::byte, 0x19},
    {"kana keypad digit", SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_NUM, true, Action::none, 0},
};

TEST(Keys, Translate)
{
    for (const Press& p : presses) {
        const keys::Key k = keys::translate(p.scancode, p.keycode, p.mods, p.kana);
        // The enum is compared as an int so that a failure prints plain numbers; the row's name
        // tells which press it was.
        EXPECT_EQ(static_cast<int>(k.action), static_cast<int>(p.action)) << p.what;
        EXPECT_EQ(k.byte, p.byte) << p.what;
    }
}

// The PC-98 kana layout, key by key as printed on the keyboard: unshifted byte, shifted byte.
struct KanaCase {
    const char* key;
    // SDL names places after the US keyboard, so the name can differ from the key's own marking:
    // the key marked ^ is SDL_SCANCODE_EQUALS, and the one marked @ is SDL_SCANCODE_LEFTBRACKET.
    SDL_Scancode scancode;
    std::uint8_t plain;
    // Equal to plain where Shift makes no difference, as for Q, which gives 0xC0 both ways.
    std::uint8_t shifted;
};

// The key marked ] has two rows because it can arrive under either of two scancodes; both must
// give 0xD1, and 0xA3 with Shift.
constexpr KanaCase layout[] = {
    {"1", SDL_SCANCODE_1, 0xC7, 0xC7},        {"2", SDL_SCANCODE_2, 0xCC, 0xCC},
    {"3", SDL_SCANCODE_3, 0xB1, 0xA7},        {"4", SDL_SCANCODE_4, 0xB3, 0xA9},
    {"5", SDL_SCANCODE_5, 0xB4, 0xAA},        {"6", SDL_SCANCODE_6, 0xB5, 0xAB},
    {"7", SDL_SCANCODE_7, 0xD4, 0xAC},        {"8", SDL_SCANCODE_8, 0xD5, 0xAD},
    {"9", SDL_SCANCODE_9, 0xD6, 0xAE},        {"0", SDL_SCANCODE_0, 0xDC, 0xA6},
    {"-", SDL_SCANCODE_MINUS, 0xCE, 0xCE},    {"^", SDL_SCANCODE_EQUALS, 0xCD, 0xCD},
    {"yen", SDL_SCANCODE_INTERNATIONAL3, 0xB0, 0xB0},
    {"Q", SDL_SCANCODE_Q, 0xC0, 0xC0},        {"W", SDL_SCANCODE_W, 0xC3, 0xC3},
    {"E", SDL_SCANCODE_E, 0xB2, 0xA8},        {"R", SDL_SCANCODE_R, 0xBD, 0xBD},
    {"T", SDL_SCANCODE_T, 0xB6, 0xB6},        {"Y", SDL_SCANCODE_Y, 0xDD, 0xDD},
    {"U", SDL_SCANCODE_U, 0xC5, 0xC5},        {"I", SDL_SCANCODE_I, 0xC6, 0xC6},
    {"O", SDL_SCANCODE_O, 0xD7, 0xD7},        {"P", SDL_SCANCODE_P, 0xBE, 0xBE},
    {"@", SDL_SCANCODE_LEFTBRACKET, 0xDE, 0xDE},
    {"[", SDL_SCANCODE_RIGHTBRACKET, 0xDF, 0xA2},
    {"A", SDL_SCANCODE_A, 0xC1, 0xC1},        {"S", SDL_SCANCODE_S, 0xC4, 0xC4},
    {"D", SDL_SCANCODE_D, 0xBC, 0xBC},        {"F", SDL_SCANCODE_F, 0xCA, 0xCA},
    {"G", SDL_SCANCODE_G, 0xB7, 0xB7},        {"H", SDL_SCANCODE_H, 0xB8, 0xB8},
    {"J", SDL_SCANCODE_J, 0xCF, 0xCF},        {"K", SDL_SCANCODE_K, 0xC9, 0xC9},
    {"L", SDL_SCANCODE_L, 0xD8, 0xD8},        {";", SDL_SCANCODE_SEMICOLON, 0xDA, 0xDA},
    {":", SDL_SCANCODE_APOSTROPHE, 0xB9, 0xB9},
    {"] (Linux: backslash)", SDL_SCANCODE_BACKSLASH, 0xD1, 0xA3},
    {"] (USB: non-US hash)", SDL_SCANCODE_NONUSHASH, 0xD1, 0xA3},
    {"Z", SDL_SCANCODE_Z, 0xC2, 0xAF},        {"X", SDL_SCANCODE_X, 0xBB, 0xBB},
    {"C", SDL_SCANCODE_C, 0xBF, 0xBF},        {"V", SDL_SCANCODE_V, 0xCB, 0xCB},
    {"B", SDL_SCANCODE_B, 0xBA, 0xBA},        {"N", SDL_SCANCODE_N, 0xD0, 0xD0},
    {"M", SDL_SCANCODE_M, 0xD3, 0xD3},        {",", SDL_SCANCODE_COMMA, 0xC8, 0xA4},
    {".", SDL_SCANCODE_PERIOD, 0xD9, 0xA1},   {"/", SDL_SCANCODE_SLASH, 0xD2, 0xA5},
    {"_", SDL_SCANCODE_INTERNATIONAL1, 0xDB, 0xDB},
};

TEST(Keys, KanaLayout)
{
    // Indexed by the byte itself, so 256 entries cover whatever a uint8_t can hold.
    std::vector<bool> seen(256, false);
    for (const KanaCase& c : layout) {
        EXPECT_EQ(keys::kana_byte(c.scancode, false), c.plain) << c.key;
        EXPECT_EQ(keys::kana_byte(c.scancode, true), c.shifted) << c.key;
        // Through the whole translation too, with the kana lock on and off.
        EXPECT_EQ(keys::translate(c.scancode, SDLK_UNKNOWN, KMOD_NONE, true).byte, c.plain);
        // KMOD_SHIFT sets the bits of both Shift keys; the presses table tries the left and the
        // right one singly. The keycode is SDLK_UNKNOWN throughout, so the kana byte has to come
        // from the scancode alone.
        EXPECT_EQ(keys::translate(c.scancode, SDLK_UNKNOWN, KMOD_SHIFT, true).byte, c.shifted);
        EXPECT_EQ(keys::translate(c.scancode, SDLK_UNKNOWN, KMOD_NONE, false).action,
                  Action::none)
            << c.key;
        // Marked from the table's expected bytes, which the checks above have compared with the
        // real results.
        seen[c.plain] = true;
        seen[c.shifted] = true;
    }
    // Together the keys give every half-width katakana byte, 0xA1 to 0xDF.
    for (int b = 0xA1; b <= 0xDF; ++b) {
        // Some bytes have a single source: 0xA6 comes only from Shift+0, so a wrong shifted entry
        // there would leave a gap here.
        EXPECT_TRUE(seen[static_cast<std::size_t>(b)]) << std::hex << b;
    }
    // 0 means the key has no kana, and cannot be mistaken for one, since the kana bytes start at
    // 0xA1.
    EXPECT_EQ(keys::kana_byte(SDL_SCANCODE_GRAVE, false), 0);
    EXPECT_EQ(keys::kana_byte(SDL_SCANCODE_SPACE, true), 0);
}

// Converts through a local buffer and returns just the bytes written. The room is the limit told
// to text_to_sjis and must not exceed the 64 bytes of the buffer.
std::string sjis(const char* utf8, std::size_t room = 64)
{
    std::uint8_t out[64];
    const std::size_t n = keys::text_to_sjis(utf8, out, room);
    // The length comes from the returned count, as nothing here relies on a terminating zero.
    return std::string(reinterpret_cast<const char*>(out), n);
}

TEST(Keys, TextToShiftJis)
{
    struct Case {
        const char* what;
        const char* utf8;
        std::string bytes;
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: without
    // the break, the b after \xA0 would become part of the escape. In the bad UTF-8 row, 0xC3
    // lacks its continuation byte, 0xFF is never valid and the last sequence is cut short, so only
    // the bracket survives.
    const Case cases[] = {
        {"ASCII", "y3 +", "y3 +"},
        {"backslash and tilde stay ASCII", "\\~", "\\~"},
        {"hiragana from an IME", "\xE3\x81\x82", "\x82\xA0"},                      // あ
        {"kanji", "\xE6\x9E\x9D", "\x8E\x7D"},                                     // 枝
        {"full-width digit", "\xEF\xBC\x91", "\x82\x50"},                          // １
        {"half-width katakana", "\xEF\xBE\x9D", "\xDD"},                           // ﾝ
        {"mixed", "a\xE3\x81\x82" "b", "a\x82\xA0" "b"},
        {"outside Shift-JIS dropped", "\xF0\x9F\x98\x80x\xE2\x82\xAC", "x"},      // 😀x€
        {"control characters dropped", "\t\x7F" "a", "a"},
        {"bad UTF-8 dropped", "\xC3(\xFF\xE3\x81", "("},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sjis(c.utf8), c.bytes) << c.what;
    }
    // A full keyboard buffer takes what fits, and never half a character.
    EXPECT_EQ(sjis("a\xE3\x81\x82", 2), "a");
    // In the check above, the a takes one of the two bytes and the two-byte kana does not fit in
    // the one left, so it is left out whole. With no room, not even a one-byte character is
    // written.
    EXPECT_EQ(sjis("ab", 0), "");
}

} // namespace
