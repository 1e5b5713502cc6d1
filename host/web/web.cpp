// The page's backend (WebAssembly): the composed screen on the page's canvas, keys from the
// browser, the beeper through Web Audio, screenshots; every wait hands the browser its turn.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "host/backend.h"
#include "host/window/beeper.h"
#include "host/controls/keytable.h"
#include "host/process/settings.h"
#include "machine/compose.h"

// The page's side (host/web/library.js): small functions over the page's own script
// (host/web/page.js), which owns the canvas, the buttons and the audio.
extern "C" {
void web_put_frame(const std::uint8_t* rgba);
int web_frame_ready();
void web_beep(int hz, int tone_ms, int silence_ms);
void web_kana(int on);
void web_fullscreen();
void web_screenshot();
void web_waiting(int shown);
int web_take(char* buf, int size);
void web_wake();
}

// Waits for the browser: until input comes, `timeout_ms` pass (-1: no limit) or, with
// `want_frame`, the next animation frame lets a frame be shown. The program's stack is
// unwound meanwhile (Asyncify) and put back when the promise settles.
// The bodies are JavaScript, which clang-format would break.
// clang-format off
EM_ASYNC_JS(void, web_wait, (int timeout_ms, int want_frame), {
    await Module.page.wait(timeout_ms, want_frame !== 0);
});

// Gives the browser one turn of its event loop (input, painting) and comes straight back.
EM_ASYNC_JS(void, web_yield, (), {
    await Module.page.yieldTurn();
});
// clang-format on

namespace host {

namespace {

// KeyboardEvent.code to the key's position. Only the keys the key table gives a meaning.
struct CodeKey {
    const char* code;
    keys::Scan key;
};

constexpr CodeKey code_keys[] = {
    {"Digit1", keys::Scan::d1},
    {"Digit2", keys::Scan::d2},
    {"Digit3", keys::Scan::d3},
    {"Digit4", keys::Scan::d4},
    {"Digit5", keys::Scan::d5},
    {"Digit6", keys::Scan::d6},
    {"Digit7", keys::Scan::d7},
    {"Digit8", keys::Scan::d8},
    {"Digit9", keys::Scan::d9},
    {"Digit0", keys::Scan::d0},
    {"Enter", keys::Scan::enter},
    {"NumpadEnter", keys::Scan::kp_enter},
    {"Escape", keys::Scan::escape},
    {"Backspace", keys::Scan::backspace},
    {"Tab", keys::Scan::tab},
    {"Space", keys::Scan::space},
    {"Minus", keys::Scan::minus},
    {"Equal", keys::Scan::equals},
    {"BracketLeft", keys::Scan::left_bracket},
    {"BracketRight", keys::Scan::right_bracket},
    {"Backslash", keys::Scan::backslash},
    {"Semicolon", keys::Scan::semicolon},
    {"Quote", keys::Scan::apostrophe},
    {"Backquote", keys::Scan::grave},
    {"Comma", keys::Scan::comma},
    {"Period", keys::Scan::period},
    {"Slash", keys::Scan::slash},
    {"F11", keys::Scan::f11},
    {"F12", keys::Scan::f12},
    {"Pause", keys::Scan::pause},
    {"End", keys::Scan::end},
    {"ContextMenu", keys::Scan::application},
    {"IntlRo", keys::Scan::international1},
    {"KanaMode", keys::Scan::international2},
    {"IntlYen", keys::Scan::international3},
    {"Lang3", keys::Scan::lang3},
    {"Lang4", keys::Scan::lang4},
};

keys::Scan key_at(const char* code)
{
    if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0') {
        return keys::letter_key(static_cast<char>(code[3] - 'A' + 'a'));
    }
    for (const CodeKey& c : code_keys) {
        if (std::strcmp(code, c.code) == 0) {
            return c.key;
        }
    }
    return keys::Scan::unknown;
}

// The one character a printable key types (KeyboardEvent.key), or false for a named key
// ("Enter", "Shift", "Process", ...) and for control characters.
bool typed_character(const char* key)
{
    const auto lead = static_cast<unsigned char>(key[0]);
    if (lead < 0x20 || lead == 0x7F) {
        return false;
    }
    const std::size_t len = keys::utf8_length(lead);
    return len != 0 && std::strlen(key) == len;
}

// How long the drawing may keep the browser waiting before it yields, in milliseconds.
constexpr double slice_ms = 12.0;

class Page final : public Backend {
public:
    // PC98_MUTE is the page's: its mute button starts pressed (host/web/page.js).
    Page()
    {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, on_key);
        last_yield_ = emscripten_get_now();
    }

    bool open_display(std::string&) override
    {
        return true;
    }

    void pump(machine::Machine& m, int timeout_ms) override
    {
        bool got = take_input(m);
        if (timeout_ms == 0) {
            // Drawing: hand the browser a turn now and then, so that the page stays alive and
            // shows the tree growing.
            if (emscripten_get_now() - last_yield_ >= slice_ms) {
                web_yield();
                last_yield_ = emscripten_get_now();
                take_input(m);
            }
            return;
        }
        if (!got) {
            web_wait(timeout_ms, machine::dirty(m) ? 1 : 0);
            last_yield_ = emscripten_get_now();
            take_input(m);
        }
    }

    void present(machine::Machine& m) override
    {
        feed.echo.count = 0; // the canvas shows the text screen itself
        for (; m.beeps > 0; --m.beeps) {
            web_beep(beeper::tone_hz, beeper::tone_ms, beeper::silence_ms);
        }
        if (machine::dirty(m) && web_frame_ready() != 0) {
            show(m);
        }
        if (!machine::dirty(m) && wait_marked_) {
            wait_marked_ = false;
            web_waiting(1);
        }
    }

    void waiting(machine::Machine& m) override
    {
        web_waiting(0);
        wait_marked_ = true;
        present(m);
    }

    void close(machine::Machine& m) override
    {
        // The page keeps the last screen shown; only the beeps still due are given.
        machine::take_changed(m);
        present(m);
        emscripten_html5_remove_all_event_listeners();
    }

private:
    // The screen's changed part as colour indices, then each of its pixels' RGBA from the
    // indices' 24 colours.
    void show(machine::Machine& m)
    {
        const machine::Rect r = machine::take_changed(m);
        compose::indexed_rect(m, r, index_.data());
        palette::Rgb colours[compose::max_colours];
        compose::index_colours(m.mode, colours);
        std::uint8_t rgba[compose::max_colours][4];
        for (int i = 0; i < compose::max_colours; ++i) {
            rgba[i][0] = colours[i].r;
            rgba[i][1] = colours[i].g;
            rgba[i][2] = colours[i].b;
            rgba[i][3] = 0xFF;
        }
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * gvram::width + x;
                std::memcpy(&rgba_[i * 4], rgba[index_[i]], 4);
            }
        }
        web_put_frame(rgba_.data());
    }

    // Moves what the page and the keyboard gave since the last look into the machine. True
    // when anything came.
    bool take_input(machine::Machine& m)
    {
        bool got = false;
        char buf[256];
        for (;;) {
            const int kind = web_take(buf, sizeof buf);
            if (kind == 0) {
                break;
            }
            got = true;
            if (kind == 1) {
                text(buf);
            } else {
                button(buf[0]);
            }
        }
        if (pending_ > 0) {
            got = true;
            // A full buffer drops the key, as the machine's does.
            for (std::size_t i = 0; i < pending_; ++i) {
                keybuf::push(m.keys, keys_[i]);
            }
            pending_ = 0;
        }
        if (stop_) {
            got = true;
            stop_ = false;
            machine::press_stop(m);
        }
        if (screenshot_) {
            got = true;
            screenshot_ = false;
            show(m);
            web_screenshot();
        }
        return got;
    }

    void push(std::uint8_t b)
    {
        if (pending_ < keys_.size()) {
            keys_[pending_++] = b;
        }
    }

    // Text from an input method or a soft keyboard: Shift-JIS, as the window's text input.
    void text(const char* utf8)
    {
        if (kana_) {
            return; // the kana keys give their own bytes
        }
        pending_ += keys::text_to_sjis(utf8, keys_.data() + pending_, keys_.size() - pending_);
    }

    // The page's buttons (Return, y, n, STOP, the kana lock, the screenshot) and a soft
    // keyboard's Backspace.
    void button(char which)
    {
        switch (which) {
        case 'r':
            push(0x0D);
            break;
        case 'b':
            push(0x08);
            break;
        case 'y':
        case 'n':
            push(static_cast<std::uint8_t>(which));
            break;
        case 's':
            stop_ = true;
            break;
        case 'k':
            toggle_kana();
            break;
        case 'p':
            screenshot_ = true;
            break;
        default:
            break;
        }
    }

    void toggle_kana()
    {
        kana_ = !kana_;
        web_kana(kana_ ? 1 : 0);
    }

    // A key went down. True when the page takes it (the browser then does nothing with it).
    static EM_BOOL on_key(int, const EmscriptenKeyboardEvent* e, void* self)
    {
        if (!static_cast<Page*>(self)->key_down(*e)) {
            return EM_FALSE;
        }
        web_wake();
        return EM_TRUE;
    }

    bool key_down(const EmscriptenKeyboardEvent& e)
    {
        if (e.keyCode == 229 || std::strcmp(e.key, "Process") == 0) {
            return false; // the input method has it; its text comes at the composition's end
        }
        if (e.metaKey) {
            return false; // the system's and the browser's own shortcuts
        }
        unsigned mods = 0;
        mods |= e.shiftKey ? keys::Mod::shift : 0u;
        mods |= e.ctrlKey ? keys::Mod::ctrl : 0u;
        mods |= e.altKey ? keys::Mod::alt : 0u;
        char letter = 0;
        if (e.key[1] == '\0' &&
            ((e.key[0] >= 'a' && e.key[0] <= 'z') || (e.key[0] >= 'A' && e.key[0] <= 'Z'))) {
            letter = static_cast<char>(e.key[0] | 0x20);
        }
        const keys::Key k = keys::translate(key_at(e.code), letter, mods, kana_);
        if (k.action == keys::Action::byte) {
            push(k.byte);
            return true;
        }
        if (k.action != keys::Action::none) {
            if (e.repeat) {
                return true; // a held switch acts once
            }
            switch (k.action) {
            case keys::Action::toggle_kana:
                toggle_kana();
                break;
            case keys::Action::stop:
                stop_ = true;
                break;
            case keys::Action::screenshot:
                screenshot_ = true;
                break;
            case keys::Action::fullscreen:
                web_fullscreen(); // now, while the key press lets the page go fullscreen
                break;
            default:
                break;
            }
            return true;
        }
        if ((mods & (keys::Mod::ctrl | keys::Mod::alt)) == 0 && typed_character(e.key)) {
            text(e.key);
            return true;
        }
        return false;
    }

    bool kana_ = false;
    bool stop_ = false;
    bool screenshot_ = false;
    bool wait_marked_ = false; // the page is to hear of the wait once its screen is shown
    double last_yield_ = 0;
    std::array<std::uint8_t, keybuf::capacity * 4> keys_{};
    std::size_t pending_ = 0;
    std::array<std::uint8_t, compose::frame_pixels> index_{};
    std::array<std::uint8_t, compose::frame_pixels * 4> rgba_{};
};

} // namespace

// The page is this build's only display: whatever PC98_DISPLAY asks for, the canvas it is.
std::unique_ptr<Backend> make_window(const Settings&, std::string&)
{
    return std::make_unique<Page>();
}

std::unique_ptr<Backend> make_headless(const Settings&)
{
    return std::make_unique<Page>();
}

std::unique_ptr<Backend> make_no_display(const std::string&)
{
    return std::make_unique<Page>();
}

} // namespace host
