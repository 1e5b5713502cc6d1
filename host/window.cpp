// The window backend: the composed screen in an SDL2 window, its keyboard, the audio beeper.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/backend.h"
#include "host/keys.h"
#include "host/letterbox.h"
#include "host/screenshot.h"
#include "host/settings.h"
#include "host/signals.h"
#include "host/window_audio.h"
#include "machine/compose.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char title_plain[] = "edamaru";
constexpr char title_kana[] = "edamaru [\xE3\x82\xAB\xE3\x83\x8A]"; // "edamaru [カナ]"

// Milliseconds from now until `t`, rounded up; 0 when `t` has passed.
int ms_until(Clock::time_point t)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The earlier of two timeouts, where -1 is for ever.
int sooner(int a, int b)
{
    return a < 0 ? b : (b < 0 ? a : std::min(a, b));
}

class Window final : public Backend {
public:
    explicit Window(const Settings& s) : scale_(s.scale), audio_(s.mute) {}

    ~Window() override
    {
        shut();
    }

    // SDL's video, the window (shown at once, black until the first frame) and the renderer.
    // False with SDL's reason when there is no display to be had.
    bool start(std::string& why)
    {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // The signals are the machine's (host/signals.h), not SDL's quit events. Caught before
        // the window shows, so that a SIGTERM from then on ends the program through the exit
        // processing and not by the signal's default action.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        catch_signals();
        std::string tried;
        if (!desktop_drivers(tried, why)) {
            return false;
        }
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            // SDL's own message names no display (or is garbled) when a list of drivers fails.
            why = tried.empty() ? SDL_GetError() : "cannot open " + tried;
            SDL_Quit();
            return false;
        }
        sdl_ = true;
        SDL_Rect desk = {0, 0, letterbox::screen_width, letterbox::screen_height};
        SDL_GetDisplayUsableBounds(0, &desk);
        const int f = letterbox::initial(scale_, desk.w, desk.h);
        window_ = SDL_CreateWindow(title_plain, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   letterbox::screen_width * f, letterbox::screen_height * f,
                                   SDL_WINDOW_RESIZABLE);
        if (window_ != nullptr) {
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
        }
        if (renderer_ != nullptr) {
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24,
                                         SDL_TEXTUREACCESS_STREAMING, letterbox::screen_width,
                                         letterbox::screen_height);
        }
        if (texture_ == nullptr) {
            why = SDL_GetError();
            shut();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, letterbox::screen_width, letterbox::screen_height);
        SDL_DisplayMode mode;
        int hz = 60;
        if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 &&
            mode.refresh_rate > 0) {
            hz = mode.refresh_rate;
        }
        frame_period_ = std::chrono::microseconds(1000000 / hz);
        watch_signals();
        redraw_ = true;
        return true;
    }

    bool open_display(std::string&) override
    {
        return true;
    }

    void pump(machine::Machine& m, int timeout_ms) override
    {
        int wait = timeout_ms;
        if (m.dirty || redraw_) {
            wait = sooner(wait, ms_until(next_frame_));
        }
        wait = sooner(wait, audio_.ms_to_silence());
        SDL_Event e;
        bool got = wait == 0 ? SDL_PollEvent(&e) == 1 : SDL_WaitEventTimeout(&e, wait) == 1;
        while (got) {
            handle(m, e);
            got = SDL_PollEvent(&e) == 1;
        }
        take_signals(m);
        audio_.idle();
    }

    void present(machine::Machine& m) override
    {
        m.echo.count = 0; // the window shows the text screen itself
        for (; m.beeps > 0; --m.beeps) {
            audio_.beep();
        }
        if (!(m.dirty || redraw_) || Clock::now() < next_frame_) {
            return; // nothing new, or shown less than a refresh ago: `pump` comes back for it
        }
        if (m.dirty) {
            compose::frame(m, rgb_.data());
            SDL_UpdateTexture(texture_, nullptr, rgb_.data(), letterbox::screen_width * 3);
            m.dirty = false;
        }
        int w = 0;
        int h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        const letterbox::Rect r = letterbox::place(w, h);
        const SDL_Rect dst = {r.x, r.y, r.w, r.h};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        SDL_RenderPresent(renderer_);
        redraw_ = false;
        next_frame_ = Clock::now() + frame_period_;
    }

    void waiting(machine::Machine& m) override
    {
        present(m);
    }

    void close(machine::Machine&) override
    {
        shut();
    }

private:
    // Unless SDL_VIDEODRIVER chooses, SDL may only use the desktop's display: X11 when DISPLAY
    // is set, Wayland when WAYLAND_DISPLAY is. Without them SDL would quietly fall back to an
    // invisible off-screen "window" (and the Wayland library complain on standard error), so
    // that is no display at all. `tried` names the displays for the message on failure.
    static bool desktop_drivers(std::string& tried, std::string& why)
    {
        if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) {
            return true;
        }
        std::string drivers;
        const char* x = SDL_getenv("DISPLAY");
        const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
        if (x != nullptr && *x != '\0') {
            drivers = "x11";
            tried = std::string("the X display '") + x + "'";
        }
        if (wayland != nullptr && *wayland != '\0') {
            drivers += drivers.empty() ? "wayland" : ",wayland";
            tried += (tried.empty() ? "" : " or ") + std::string("the Wayland display '") +
                     wayland + "'";
        }
        if (drivers.empty()) {
            why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        return true;
    }

    // SDL's wait for events does not return for a signal. A thread of ours sleeps on the
    // signal pipe instead, empties it and posts an event, so that `pump` wakes and takes the
    // signal at once; the signal itself stays noted for `take_signals`.
    static void watch_signals()
    {
        const int fd = signal_fd();
        if (fd < 0) {
            return;
        }
        std::thread([fd] {
            for (;;) {
                struct pollfd p = {fd, POLLIN, 0};
                if (::poll(&p, 1, -1) < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return;
                }
                char drain[64];
                while (::read(fd, drain, sizeof drain) > 0) {
                }
                SDL_Event e;
                SDL_zero(e);
                e.type = SDL_USEREVENT;
                SDL_PushEvent(&e);
            }
        }).detach();
    }

    void handle(machine::Machine& m, const SDL_Event& e)
    {
        switch (e.type) {
        case SDL_QUIT:
            m.quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                m.quit = true;
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                redraw_ = true;
            }
            break;
        case SDL_KEYDOWN:
            key_down(m, e.key);
            break;
        case SDL_TEXTINPUT:
            if (!kana_) {
                std::uint8_t bytes[sizeof e.text.text];
                const std::size_t n =
                    keys::text_to_sjis(e.text.text, bytes, keybuf::space(m.keys));
                for (std::size_t i = 0; i < n; ++i) {
                    keybuf::push(m.keys, bytes[i]);
                }
            }
            break;
        default:
            break;
        }
    }

    void key_down(machine::Machine& m, const SDL_KeyboardEvent& k)
    {
        const keys::Key key =
            keys::translate(k.keysym.scancode, k.keysym.sym, k.keysym.mod, kana_);
        if (key.action == keys::Action::byte) {
            keybuf::push(m.keys, key.byte); // a full buffer drops the key, as the machine's does
            return;
        }
        if (k.repeat != 0) {
            return; // a held switch acts once
        }
        switch (key.action) {
        case keys::Action::toggle_kana:
            kana_ = !kana_;
            SDL_SetWindowTitle(window_, kana_ ? title_kana : title_plain);
            break;
        case keys::Action::stop:
            machine::press_stop(m);
            break;
        case keys::Action::screenshot:
            compose::frame(m, rgb_.data());
            SDL_UpdateTexture(texture_, nullptr, rgb_.data(), letterbox::screen_width * 3);
            save_screenshot(rgb_.data());
            break;
        case keys::Action::fullscreen: {
            const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            redraw_ = true;
            break;
        }
        default:
            break;
        }
    }

    void shut()
    {
        audio_.close();
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
            texture_ = nullptr;
        }
        if (renderer_ != nullptr) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
        if (sdl_) {
            SDL_Quit();
            sdl_ = false;
        }
    }

    int scale_;
    bool sdl_ = false; // SDL's video is up
    bool kana_ = false;
    bool redraw_ = false; // the window lost its picture (exposed, resized): draw it again
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // The frame last composed: what the texture holds.
    std::vector<std::uint8_t> rgb_ = std::vector<std::uint8_t>(compose::frame_bytes);
    Clock::duration frame_period_ = std::chrono::microseconds(16667);
    Clock::time_point next_frame_{};
    WindowAudio audio_;
};

} // namespace

std::unique_ptr<Backend> make_window(const Settings& s, std::string& why)
{
    auto w = std::make_unique<Window>(s);
    if (!w->start(why)) {
        return nullptr;
    }
    return w;
}

} // namespace host
