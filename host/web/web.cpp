// The page's backend (WebAssembly): the composed screen on the page's canvas, keys from the
// browser, the window's controls (help, pace, title), the beeper through Web Audio,
// screenshots and recordings, the text screen for screen readers; every wait hands the
// browser its turn.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/backend.h"
#include "host/controls/keytable.h"
#include "host/controls/overlay.h"
#include "host/controls/speed.h"
#include "host/controls/title.h"
#include "host/headless/mirror.h"
#include "host/process/settings.h"
#include "host/record/recorder.h"
#include "host/window/beeper.h"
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
void web_title(const char* utf8);
void web_help(const char* utf8);
void web_text(const char* prompt, const char* question);
int web_focus();
void web_recording(int on);
void web_recorded(const std::uint8_t* gif, int size);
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
    explicit Page(const Settings& s) : start_rate_(shown_pace(s))
    {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, on_key);
        last_yield_ = emscripten_get_now();
        web_help(overlay::help_text().c_str());
        update_title();
    }

    bool open_display(std::string&) override
    {
        return true;
    }

    void pump(machine::Machine& m, int timeout_ms) override
    {
        if (timeout_ms == 0) {
            at_prompt_ = false; // a look between two lines: the program draws
        }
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
            web_wait(timeout_ms, machine::dirty(m) || redraw_ ? 1 : 0);
            last_yield_ = emscripten_get_now();
            take_input(m);
        }
    }

    void present(machine::Machine& m) override
    {
        mirror_text();
        for (; m.beeps > 0; --m.beeps) {
            web_beep(beeper::tone_hz, beeper::tone_ms, beeper::silence_ms);
        }
        if ((machine::dirty(m) || redraw_) && web_frame_ready() != 0) {
            show(m);
        }
        if (!machine::dirty(m) && !redraw_ && wait_marked_) {
            wait_marked_ = false;
            web_waiting(1);
        }
    }

    void waiting(machine::Machine& m) override
    {
        at_prompt_ = true;
        web_waiting(0);
        wait_marked_ = true;
        present(m);
    }

    void close(machine::Machine& m) override
    {
        // The page keeps showing the machine's last screen: the one after the graphics were
        // turned off (the text screen with the last prompt and reply), as the window shows it,
        // not the last one a wait showed. The help is put away; the beeps still due are given.
        if (recorder_.recording()) {
            toggle_recording(m); // what was recorded is saved, as the window saves it
        }
        help_ = false;
        question_.clear();
        text_due_ = true;
        mirror_text();
        redraw_ = true;
        show(m);
        present(m);
        emscripten_html5_remove_all_event_listeners();
    }

private:
    // The screen's changed part as colour indices, then each of its pixels' RGBA from the
    // indices' 24 colours; the whole screen again, with the help over it when it is on
    // (host/controls/overlay.h), when the help came or went.
    void show(machine::Machine& m)
    {
        machine::Rect r = machine::take_changed(m);
        if (help_ || redraw_) {
            r = machine::Rect{0, 0, gvram::width, gvram::height};
        }
        compose::indexed_rect(m, r, index_.data());
        record(r); // the recording's frame is the picture the canvas shows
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
        if (help_) {
            // The help is drawn over RGB: the frame as RGB, the help, back into the RGBA.
            std::vector<std::uint8_t> rgb(compose::frame_bytes);
            for (std::size_t i = 0; i < index_.size(); ++i) {
                std::memcpy(&rgb[i * 3], &rgba_[i * 4], 3);
            }
            overlay::draw_help(rgb.data());
            for (std::size_t i = 0; i < index_.size(); ++i) {
                std::memcpy(&rgba_[i * 4], &rgb[i * 3], 3);
            }
        }
        web_put_frame(rgba_.data());
        redraw_ = false;
    }

    // Milliseconds since the page's backend started, by which the recording is timed.
    std::uint64_t now_ms() const
    {
        return static_cast<std::uint64_t>(emscripten_get_now() - started_ms_);
    }

    // The picture shown (`index_`, as compose::indexed_frame makes it), where `changed` is what
    // changed since the last one, as the recording's frame now.
    void record(const machine::Rect& changed)
    {
        if (!recorder_.recording()) {
            return;
        }
        std::string error;
        if (!recorder_.frame(index_.data(), changed, now_ms(), error)) {
            std::fprintf(stderr, "edamaru: recording: %s\n", error.c_str());
            web_recording(0);
        }
    }

    // Shift+F12 and the record button: a recording of what the canvas shows started, or
    // stopped and handed to the page, which saves it as edamaru-NNNN.gif. It is made in the
    // module's own memory file system by the native program's recorder and giflib.
    void toggle_recording(machine::Machine& m)
    {
        std::string error;
        if (!recorder_.recording()) {
            if (!recorder_.open(recording_file, m.mode, error)) {
                std::fprintf(stderr, "edamaru: recording: %s\n", error.c_str());
                return;
            }
            record(machine::Rect{0, 0, gvram::width, gvram::height}); // the screen shown now
            web_recording(1);
            return;
        }
        web_recording(0);
        if (!recorder_.finish(now_ms(), error)) {
            std::fprintf(stderr, "edamaru: recording: %s\n", error.c_str());
            return;
        }
        std::vector<std::uint8_t> gif;
        if (std::FILE* f = std::fopen(recording_file, "rb"); f != nullptr) {
            std::uint8_t buf[65536];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
                gif.insert(gif.end(), buf, buf + n);
            }
            std::fclose(f);
        }
        std::remove(recording_file);
        web_recorded(gif.data(), static_cast<int>(gif.size()));
    }

    static constexpr const char* recording_file = "/edamaru-recording.gif";

    // The text the screens show, for the page's mirror that screen readers read: the text
    // screen's line (the prompt and what was typed) and the question drawn on the graphics
    // screen, told to the page when either changed.
    void mirror_text()
    {
        if (feed.echo.count == 0 && feed.drawn_text.count == 0 && !text_due_) {
            return;
        }
        const bool cleared = std::memchr(feed.echo.bytes.data(), '\f', feed.echo.count) != nullptr;
        mirror_.take(feed.echo);
        if (cleared) {
            question_.clear(); // the program clears both screens before its prompt
        }
        // The text screen's line: the one being written, else the one just finished (after
        // Return), taken before a question drawn now becomes the mirror's previous line. Once
        // a question was drawn, the mirror's previous line is the question's: the text line
        // then changes only when a line is being written or the screen was cleared.
        std::string line = mirror_.line().empty() ? mirror_.previous() : mirror_.line();
        if (feed.drawn_text.count > 0) {
            mirror_.take_drawn(feed.drawn_text, true);
            question_ = mirror_.previous();
        }
        if (!mirror_.line().empty() || line_.empty() || cleared) {
            line_ = line;
        }
        text_due_ = false;
        if (line_ != told_line_ || question_ != told_question_) {
            told_line_ = line_;
            told_question_ = question_;
            web_text(line_.c_str(), question_.c_str());
        }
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
        if (actions_ > 0) {
            got = true;
            for (std::size_t i = 0; i < actions_; ++i) {
                act(m, pending_actions_[i]);
            }
            actions_ = 0;
            rate_ = requests.line_rate;
            paused_ = requests.paused;
            update_title();
        }
        if (screenshot_) {
            got = true;
            screenshot_ = false;
            const bool help = help_;
            help_ = false; // the screenshot is the machine's screen
            redraw_ = help;
            show(m);
            web_screenshot();
            help_ = help;
            redraw_ = help;
        }
        return got;
    }

    // A host key's action on the machine: STOP, or the pace (as the window's, host/controls).
    void act(machine::Machine& m, keys::Action a)
    {
        switch (a) {
        case keys::Action::stop:
            requests.paused = false; // STOP goes on from a pause: the STOP routine runs at once
            machine::press_stop(m);
            break;
        case keys::Action::help:
            help_ = !help_;
            redraw_ = true;
            break;
        case keys::Action::record:
            toggle_recording(m);
            break;
        default: {
            speed::Pace p;
            p.rate = requests.line_rate;
            p.paused = requests.paused;
            p.before_flat = before_flat_;
            p = speed::step(p, a, at_prompt_);
            requests.line_rate = p.rate;
            requests.paused = p.paused;
            before_flat_ = p.before_flat;
            break;
        }
        }
    }

    // The title as the window's (host/controls/title.h), with the pace last set.
    void update_title()
    {
        controls::Shown shown;
        shown.kana = kana_;
        shown.pace.rate = rate_;
        shown.pace.paused = paused_;
        shown.start_rate = start_rate_;
        shown.recording = recorder_.recording();
        const std::string t = controls::title(shown);
        if (t != title_) {
            title_ = t;
            web_title(title_.c_str());
        }
    }

    void push(std::uint8_t b)
    {
        if (pending_ < keys_.size()) {
            keys_[pending_++] = b;
        }
    }

    void push_action(keys::Action a)
    {
        if (actions_ < pending_actions_.size()) {
            pending_actions_[actions_++] = a;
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

    // The page's buttons (Return, y, n, the digits, STOP, the kana lock, the screenshot, the
    // help) and a soft keyboard's Backspace.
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
            push_action(keys::Action::stop);
            break;
        case 'k':
            toggle_kana();
            break;
        case 'p':
            screenshot_ = true;
            break;
        case 'h':
            push_action(keys::Action::help);
            break;
        case 'g':
            push_action(keys::Action::record);
            break;
        default:
            if (which >= '0' && which <= '9') {
                push(static_cast<std::uint8_t>(which));
            }
            break;
        }
    }

    void toggle_kana()
    {
        kana_ = !kana_;
        web_kana(kana_ ? 1 : 0);
        update_title();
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
        const keys::Scan scan = keys::scan_of_code(e.code);
        const int focus = web_focus();
        if (focus == 2) {
            return false; // the page's dialog has the keys
        }
        const bool operates = scan == keys::Scan::tab || scan == keys::Scan::enter ||
                              scan == keys::Scan::space || scan == keys::Scan::escape;
        if ((focus == 1 && operates) || (scan == keys::Scan::tab && e.shiftKey)) {
            // The page's controls take the keys that work them, and Shift+Tab leaves the
            // screen for them, so that the page is usable by keyboard alone.
            return false;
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
        const keys::Key k = keys::translate(scan, letter, mods, kana_);
        if (k.action == keys::Action::byte) {
            push(k.byte);
            return true;
        }
        if (k.action != keys::Action::none) {
            if (e.repeat && k.action != keys::Action::faster && k.action != keys::Action::slower) {
                return true; // a held switch acts once; a held speed key goes on stepping
            }
            switch (k.action) {
            case keys::Action::toggle_kana:
                toggle_kana();
                break;
            case keys::Action::screenshot:
                screenshot_ = true;
                break;
            case keys::Action::fullscreen:
                web_fullscreen(); // now, while the key press lets the page go fullscreen
                break;
            default:
                push_action(k.action);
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

    long start_rate_;
    double started_ms_ = emscripten_get_now();
    Recorder recorder_;
    long rate_ = start_rate_; // the pace in force, as last seen
    bool paused_ = false;
    long before_flat_ = 0; // the pace flat out was reached from (speed::Pace)
    bool kana_ = false;
    bool help_ = false;
    bool redraw_ = false; // the picture is to be shown again (the help on or off)
    bool at_prompt_ = false;
    bool screenshot_ = false;
    bool wait_marked_ = false; // the page is to hear of the wait once its screen is shown
    bool text_due_ = true;
    double last_yield_ = 0;
    std::array<std::uint8_t, keybuf::capacity * 4> keys_{};
    std::size_t pending_ = 0;
    std::array<keys::Action, 32> pending_actions_{};
    std::size_t actions_ = 0;
    std::string title_;
    Output no_output_{-1};
    Mirror mirror_{no_output_, false};
    std::string line_;
    std::string question_;
    std::string told_line_;
    std::string told_question_;
    std::array<std::uint8_t, compose::frame_pixels> index_{};
    std::array<std::uint8_t, compose::frame_pixels * 4> rgba_{};
};

} // namespace

// The page is this build's only display: whatever PC98_DISPLAY asks for, the canvas it is.
std::unique_ptr<Backend> make_window(const Settings& s, std::string&)
{
    return std::make_unique<Page>(s);
}

std::unique_ptr<Backend> make_headless(const Settings& s)
{
    return std::make_unique<Page>(s);
}

std::unique_ptr<Backend> make_no_display(const std::string&)
{
    return std::make_unique<Page>(Settings{});
}

} // namespace host
