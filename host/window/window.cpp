// The window backend: the composed screen in an SDL2 window, its keyboard, the audio beeper,
// and the host's own keys: help, the drawing's pace, pause, recording, screenshot, fullscreen.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/backend.h"
#include "host/window/display_probe.h"
#include "host/window/icon.h"
#include "host/window/keys.h"
#include "host/window/letterbox.h"
#include "host/controls/overlay.h"
#include "host/record/recorder.h"
#include "host/window/screenshot.h"
#include "host/process/settings.h"
#include "host/process/signals.h"
#include "host/files/snapshot.h"
#include "host/controls/speed.h"
#include "host/controls/title.h"
#include "host/window/window_audio.h"
#include "host/window/window_module.h"
#include "host/window/window_x11.h"
#include "host/window/xprobe.h"
#include "host/text/shown.h"
#include "machine/compose.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int sw = letterbox::screen_width;
constexpr int sh = letterbox::screen_height;

// How long the X display may take to answer before the program does without it.
constexpr int display_answer_ms = 3000;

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

// A GPU's render node, for a display that is not X (Wayland): OpenGL there is a GPU's.
bool render_node()
{
    DIR* d = ::opendir("/dev/dri");
    if (d == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, "renderD", 7) == 0) {
            const int fd =
                ::open((std::string("/dev/dri/") + e->d_name).c_str(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                found = true;
                break;
            }
        }
    }
    ::closedir(d);
    return found;
}

using machine::Rect;

class Window;
Window* the_window = nullptr; // for Xlib's fatal-error handler

class Window final : public Backend {
public:
    explicit Window(const Settings& s)
        : scale_(s.scale), audio_(s.mute), snapshot_(s.snapshot), mode_(s.colours),
          start_rate_(shown_pace(s))
    {
        pace_.rate = start_rate_;
    }

    ~Window() override
    {
        shut();
    }

    // SDL's video, the window (shown at once, black until the first frame) and the way of
    // presenting. False with the reason when there is no display to be had.
    bool start(std::string& why)
    {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // The signals are the machine's (host/process/signals.h), not SDL's quit events. Caught
        // before the window shows, so that a SIGTERM from then on ends the program through the exit
        // processing and not by the signal's default action.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        catch_signals();
        // A message to a standard error that nobody reads any more is lost, not the program.
        std::signal(SIGPIPE, SIG_IGN);
        std::string tried;
        bool x11 = false;
        if (!desktop_drivers(tried, x11, why)) {
            return false;
        }
        bool gpu = false;
        if (x11) {
            // Xlib waits for ever for a server that accepts and never answers: it is asked
            // first, for a few seconds at most, and whether it has a GPU.
            const char* display = SDL_getenv("DISPLAY");
            const xprobe::Result r = xprobe::probe(display, display_answer_ms);
            if (r.answer == xprobe::Answer::no_answer) {
                why = "the X display '" + shown(display) + "' does not answer";
                return false;
            }
            if (r.answer == xprobe::Answer::interrupted) {
                why = "interrupted";
                return false;
            }
            gpu = r.gpu;
        } else {
            gpu = render_node();
        }
        if (const char* sw_gl = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
            sw_gl != nullptr && *sw_gl != '\0' && std::strcmp(sw_gl, "0") != 0) {
            gpu = false;
        }
        no_bus_autolaunch();
        if (x11) {
            no_compose_table();
            x11::let_failed_requests_be();
        }
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            // SDL's own message names no display (or is garbled) when a list of drivers fails.
            why = tried.empty() ? SDL_GetError() : "cannot open " + tried;
            SDL_Quit();
            return false;
        }
        sdl_ = true;
        SDL_Rect desk = {0, 0, sw, sh};
        SDL_GetDisplayUsableBounds(0, &desk);
        const int fits = letterbox::fit(desk.w, desk.h);
        if (scale_ > fits) {
            std::fprintf(stderr,
                         "edamaru: PC98_SCALE=%d does not fit the desktop (%d x %d); using %d\n",
                         scale_, desk.w, desk.h, fits);
            scale_ = fits;
        }
        const int f = letterbox::initial(scale_, desk.w, desk.h);
        window_ = SDL_CreateWindow("edamaru", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   sw * f, sh * f, SDL_WINDOW_RESIZABLE);
        if (window_ == nullptr || !choose_presenting(gpu)) {
            why = SDL_GetError();
            shut();
            return false;
        }
        SDL_SetWindowMinimumSize(window_, sw, sh);
        set_icon();
        if (renderer_ == nullptr) {
            black_ground_ = x11::black_background(window_);
        }
        SDL_DisplayMode mode;
        int hz = 60;
        if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 &&
            mode.refresh_rate > 0) {
            hz = mode.refresh_rate;
        }
        frame_period_ = std::chrono::microseconds(1000000 / hz);
        the_window = this;
        x11::on_connection_lost(window_, display_lost);
        if (x11::on_x11(window_)) {
            // To see the window destroyed by another client, which SDL does not tell.
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
            x_connection_ = x11::connection(window_);
        }
        if (x_connection_ < 0) {
            watch_signals();
        }
        started_ = Clock::now();
        (black_ground_ ? exposed_ : redraw_) = true;
        return true;
    }

    bool open_display(std::string&) override
    {
        return true;
    }

    void pump(machine::Machine& m, int timeout_ms) override
    {
        if (timeout_ms == 0) {
            waiting_ = false; // a look between two lines: the program draws
            // Looked a moment ago (the pace's wait ends right before its next batch): the
            // next look comes soon enough, with nothing signalled.
            if (Clock::now() - last_pump_ < std::chrono::milliseconds(2) && !signal_noted()) {
                return;
            }
        }
        int wait = timeout_ms;
        // A picture not shown yet is shown at the next refresh, which a long wait would miss; a
        // short one (the pace's between two batches) is followed by a look soon anyway.
        const int frame_ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(frame_period_).count());
        if ((machine::dirty(m) || !unsent_.empty() || redraw_ || exposed_) &&
            (wait < 0 || wait > 2 * frame_ms)) {
            wait = sooner(wait, ms_until(next_frame_));
        }
        if (!note_.empty()) {
            wait = sooner(wait, ms_until(note_until_));
        }
        wait = sooner(wait, audio_.ms_to_silence());
        bool woken = x_connection_ < 0; // on X, whether the signals' pipe woke the wait
        if (x_connection_ >= 0 && !wait_on_x(wait, woken)) {
            take_signals(requests, m, woken); // nothing came: SDL is not asked
        } else {
            SDL_Event e;
            bool got = wait == 0 || x_connection_ >= 0 ? SDL_PollEvent(&e) == 1
                                                       : SDL_WaitEventTimeout(&e, wait) == 1;
            while (got) {
                handle(m, e);
                got = SDL_PollEvent(&e) == 1;
            }
            last_look_ = Clock::now();
            take_signals(requests, m, woken);
        }
        audio_.idle();
        update_title();
        last_pump_ = Clock::now();
    }

    void present(machine::Machine& m) override
    {
        show(m, false);
    }

    void waiting(machine::Machine& m) override
    {
        waiting_ = true;
        // The screen the program will wait on is shown now, not after the frame throttle (and
        // so recorded).
        show(m, true);
        write_snapshot(m);
    }

    void close(machine::Machine& m) override
    {
        if (recorder_.recording()) {
            stop_recording(m);
        }
        shut();
    }

private:
    // Unless SDL_VIDEODRIVER chooses, SDL may only use the desktop's display: X11 when DISPLAY
    // is set, Wayland when WAYLAND_DISPLAY is. Without them SDL would quietly fall back to an
    // invisible off-screen "window" (and the Wayland library complain on standard error), so
    // that is no display at all. `tried` names the displays for the message on failure; `x11`
    // says whether X is the first choice.
    static bool desktop_drivers(std::string& tried, bool& x11, std::string& why)
    {
        if (const char* chosen = SDL_getenv("SDL_VIDEODRIVER"); chosen != nullptr) {
            x11 = std::strcmp(chosen, "x11") == 0 && SDL_getenv("DISPLAY") != nullptr;
            return true;
        }
        std::string drivers;
        const char* x = SDL_getenv("DISPLAY");
        const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
        x = x != nullptr && *x != '\0' ? x : nullptr;
        wayland = wayland != nullptr && *wayland != '\0' ? wayland : nullptr;
        if (x != nullptr) {
            drivers = "x11";
            x11 = true;
        }
        if (wayland != nullptr) {
            drivers += drivers.empty() ? "wayland" : ",wayland";
        }
        if (drivers.empty()) {
            why = no_display_named;
            return false;
        }
        tried = displays_named(x, wayland);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        return true;
    }

    // Without a session bus (none named, none at its usual place), SDL's D-Bus would have
    // one launched for the display: a daemon left behind for the whole X session, and a few
    // milliseconds of start-up spent looking for its program. None is looked for then.
    static void no_bus_autolaunch()
    {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
            return;
        }
        if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0') {
            if (::access((std::string(run) + "/bus").c_str(), F_OK) == 0) {
                return; // the user's bus, which D-Bus finds by itself
            }
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    }

    // Xlib's input context parses the locale's whole Compose table (thousands of dead-key
    // and Compose-key sequences) before the window opens: some 18 ms, the largest part of the
    // window's start. The program reads digits, y and n, kana and an input method's text
    // (which the input method composes itself); the characters of those sequences are
    // accents and symbols that a reply has no use for. Unless the user has a Compose table
    // of their own, Xlib is given an empty one.
    static void no_compose_table()
    {
        if (std::getenv("XCOMPOSEFILE") != nullptr) {
            return;
        }
        if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
            if (::access((std::string(home) + "/.XCompose").c_str(), F_OK) == 0) {
                return;
            }
        }
        ::setenv("XCOMPOSEFILE", "/dev/null", 0);
    }

    // How frames reach the window, chosen by what was measured: on a GPU a streaming texture
    // costs next to nothing; where the only OpenGL is a software rasteriser (Xvfb, a remote
    // X display, LIBGL_ALWAYS_SOFTWARE) OpenGL costs tens of megabytes, a dozen threads and
    // some 12 ms of CPU a frame, so the window's own surface is written instead, scaled by the
    // whole factor, and only the rectangle that changed is sent. SDL_RENDER_DRIVER, when
    // set, picks SDL's renderer as SDL does.
    bool choose_presenting(bool gpu)
    {
        const bool renderer_asked = SDL_getenv("SDL_RENDER_DRIVER") != nullptr;
        if (!gpu && !renderer_asked) {
            // SDL would otherwise back the surface with a renderer of its own: OpenGL again.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            SDL_Surface* s = SDL_GetWindowSurface(window_);
            if (s != nullptr && s->format->BytesPerPixel == 4) {
                return true; // the surface it is
            }
        }
        const Uint32 flags = gpu || renderer_asked ? 0 : SDL_RENDERER_SOFTWARE;
        renderer_ = SDL_CreateRenderer(window_, -1, flags);
        if (renderer_ != nullptr) {
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24,
                                         SDL_TEXTUREACCESS_STREAMING, sw, sh);
        }
        return texture_ != nullptr;
    }

    void set_icon()
    {
        static std::vector<std::uint8_t> pixels = icon::rgba();
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
            pixels.data(), icon::size, icon::size, 32, icon::size * 4, SDL_PIXELFORMAT_RGBA32);
        if (s != nullptr) {
            SDL_SetWindowIcon(window_, s);
            SDL_FreeSurface(s);
        }
    }

    // On X, waits up to `wait_ms` (-1: for ever) for the X connection or the signals' pipe
    // itself: SDL's own wait and look read the connection's socket a dozen times each, a
    // thousand reads a second while a tree is drawn at the default pace, for nothing mostly.
    // True when SDL is to be asked for its events: some wait in SDL's queue or in Xlib's,
    // the socket has more, or SDL has not been asked for a while (it keeps timers of its own,
    // the focus after a mode change). `woken` says whether the signals' pipe is readable.
    bool wait_on_x(int wait_ms, bool& woken)
    {
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 0 ||
            x11::flush_and_peek(window_)) {
            return true;
        }
        constexpr int look_ms = 250; // SDL is asked at least this often
        const int since = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_look_)
                .count());
        if (since >= look_ms) {
            return true;
        }
        const int signals = signal_fd();
        struct pollfd p[2] = {{x_connection_, POLLIN, 0}, {signals, POLLIN, 0}};
        const int n = ::poll(p, signals >= 0 ? 2 : 1, sooner(wait_ms, look_ms - since));
        woken = (n > 0 && p[1].revents != 0) || (n < 0 && errno == EINTR);
        return n != 0 || Clock::now() - last_look_ >= std::chrono::milliseconds(look_ms);
    }

    // SDL's wait for events does not return for a signal (where SDL waits: not on X). A thread of
    // ours sleeps on the signal pipe instead, empties it and posts an event, so that `pump` wakes
    // and takes the signal at once; the signal itself stays noted for `take_signals`. It also
    // sleeps on a pipe of its own, closed by `stop_watching`, which joins it before SDL shuts down:
    // no thread touches SDL during or after its shutdown.
    void watch_signals()
    {
        const int fd = signal_fd();
        if (fd < 0 || ::pipe2(stop_watch_, O_CLOEXEC) != 0) {
            return;
        }
        const int stop = stop_watch_[0];
        watcher_ = std::thread([fd, stop] {
            for (;;) {
                struct pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
                if (::poll(p, 2, -1) < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return;
                }
                if (p[1].revents != 0) {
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
        });
    }

    void stop_watching()
    {
        if (watcher_.joinable()) {
            ::close(stop_watch_[1]);
            watcher_.join();
            ::close(stop_watch_[0]);
            stop_watch_[0] = stop_watch_[1] = -1;
        }
    }

    // Xlib's connection is gone (the X server went away, or the window was killed): the
    // program ends through its exit processing, which must not touch the display again.
    [[noreturn]] static void display_lost()
    {
        if (the_window != nullptr) {
            the_window->lost_ = true;
        }
        std::fprintf(stderr, "edamaru: the display went away\n");
        std::exit(1);
    }

    void handle(machine::Machine& m, const SDL_Event& e)
    {
        switch (e.type) {
        case SDL_QUIT:
            requests.quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                requests.quit = true;
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // Where the X server paints the black ground itself, only the picture's
                // coloured part is missing.
                (black_ground_ ? exposed_ : redraw_) = true;
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                       e.window.event == SDL_WINDOWEVENT_RESIZED) {
                redraw_ = true;
            }
            break;
        case SDL_SYSWMEVENT:
            // A window destroyed under the program is a window closed.
            if (x11::destroyed(window_, *e.syswm.msg)) {
                requests.quit = true;
            }
            break;
        case SDL_KEYDOWN:
            key_down(m, e.key);
            break;
        case SDL_TEXTINPUT:
            if (!kana_) {
                std::uint8_t bytes[sizeof e.text.text];
                const std::size_t n = keys::text_to_sjis(e.text.text, bytes, keybuf::space(m.keys));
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
        const keys::Key key = keys::translate(k.keysym.scancode, k.keysym.sym, k.keysym.mod, kana_);
        if (key.action == keys::Action::byte) {
            keybuf::push(m.keys, key.byte); // a full buffer drops the key, as the machine's does
            return;
        }
        if (k.repeat != 0 && key.action != keys::Action::faster &&
            key.action != keys::Action::slower) {
            return; // a held switch acts once; a held speed key goes on stepping
        }
        switch (key.action) {
        case keys::Action::toggle_kana:
            kana_ = !kana_;
            break;
        case keys::Action::stop:
            // STOP goes on from a pause: the machine runs the STOP routine at once.
            requests.paused = false;
            machine::press_stop(m);
            break;
        case keys::Action::screenshot: {
            std::vector<std::uint8_t> rgb(compose::frame_bytes);
            compose::frame(m, rgb.data());
            const std::string name = save_screenshot(rgb.data());
            if (!name.empty()) {
                note_saved("screenshot", name);
            }
            break;
        }
        case keys::Action::fullscreen:
            toggle_fullscreen();
            break;
        case keys::Action::help:
            help_ = !help_;
            redraw_ = true;
            break;
        case keys::Action::faster:
        case keys::Action::slower:
        case keys::Action::flat_out:
        case keys::Action::pause:
            change_pace(key.action);
            break;
        case keys::Action::record:
            if (recorder_.recording()) {
                stop_recording(m);
            } else {
                start_recording(m);
            }
            break;
        default:
            break;
        }
    }

    // The pace is a request of the host's, which the platform's pacing follows between two lines.
    void change_pace(keys::Action a)
    {
        pace_.rate = requests.line_rate;
        pace_.paused = requests.paused;
        pace_ = speed::step(pace_, a, waiting_);
        requests.line_rate = pace_.rate;
        requests.paused = pace_.paused;
    }

    std::uint64_t now_ms() const
    {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count());
    }

    void start_recording(machine::Machine& m)
    {
        std::string error;
        if (!recorder_.open_numbered("edamaru-%04d.gif", mode_, error)) {
            std::fprintf(stderr, "edamaru: recording: %s\n", error.c_str());
            return;
        }
        compose_changes(m);
        record(Rect{}); // the screen now, whole, as the first frame
    }

    void stop_recording(machine::Machine& m)
    {
        compose_changes(m);
        std::string error;
        if (recorder_.finish(now_ms(), error)) {
            std::fprintf(stderr, "edamaru: recording saved as %s\n", recorder_.saved_as().c_str());
            note_saved("recording", recorder_.saved_as());
        } else {
            std::fprintf(stderr, "edamaru: recording: %s\n", error.c_str());
        }
    }

    // The note that a file was saved, over the picture for a while: "screenshot saved as" and
    // the file's whole name (the end of it, where it is too long for the note's line).
    void note_saved(const std::string& what, const std::string& name)
    {
        std::string path = name;
        if (name.empty() || name[0] != '/') {
            char dir[4096];
            if (::getcwd(dir, sizeof dir) != nullptr) {
                path = std::string(dir) + (dir[1] != '\0' ? "/" : "") + name;
            }
        }
        const std::string lead = what + " saved as ";
        const std::size_t room = overlay::note_columns - lead.size();
        if (path.size() > room) {
            path = "..." + path.substr(path.size() - (room - 3));
        }
        if (!note_.empty()) {
            unsent_ = machine::joined(unsent_, overlay::note_box(note_)); // the note before
        }
        note_ = lead + path;
        note_until_ = Clock::now() + std::chrono::milliseconds(overlay::note_ms);
        unsent_ = machine::joined(unsent_, overlay::note_box(note_));
    }

    // Takes the note away once its time is over: the picture under it is sent again.
    void end_note()
    {
        if (!note_.empty() && Clock::now() >= note_until_) {
            unsent_ = machine::joined(unsent_, overlay::note_box(note_));
            note_.clear();
        }
    }

    // Brings `shown_` up to the screen by composing only what changed, which joins `unsent_`
    // (what the next present sends) and goes to the recording.
    void compose_changes(machine::Machine& m)
    {
        if (!machine::dirty(m)) {
            return;
        }
        const Rect box = machine::take_changed(m);
        compose::indexed_rect(m, box, shown_.data());
        unsent_ = machine::joined(unsent_, box);
        record(box);
    }

    // The picture composed for the window (`shown_`, of which `changed` is new) as the
    // recording's frame now.
    void record(const Rect& changed)
    {
        if (!recorder_.recording()) {
            return;
        }
        std::string error;
        if (!recorder_.frame(shown_.data(), changed, now_ms(), error)) {
            std::fprintf(stderr, "edamaru: recording: %s\n", error.c_str());
        }
    }

    void write_snapshot(const machine::Machine& m)
    {
        if (snapshot_.empty() || snapshot_failed_) {
            return;
        }
        std::string error;
        if (!host::write_snapshot(m, snapshot_, error)) {
            std::fprintf(stderr, "edamaru: PC98_SNAPSHOT: %s; no more snapshots\n", error.c_str());
            snapshot_failed_ = true;
        }
    }

    // The title with what the host's keys have set (host/controls/title.h).
    void update_title()
    {
        controls::Shown shown;
        shown.kana = kana_;
        shown.pace.rate = requests.line_rate;
        shown.pace.paused = requests.paused;
        shown.start_rate = start_rate_;
        shown.recording = recorder_.recording();
        std::string t = controls::title(shown);
        if (t != title_) {
            title_ = t;
            SDL_SetWindowTitle(window_, title_.c_str());
        }
    }

    // Fullscreen on the desktop at the largest whole factor, or back to the window as it
    // was. A window manager does it on SDL's request; without one nobody would, and SDL
    // would take the window for the desktop's size while it stays as it is: the window is
    // then moved over the whole desktop, and back, by the program itself.
    void toggle_fullscreen()
    {
        redraw_ = true;
        if (desktop_filled_ || (x11::on_x11(window_) && !x11::window_manager(window_))) {
            if (!desktop_filled_) {
                SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
                SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
                SDL_Rect desk = {0, 0, sw, sh};
                SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &desk);
                SDL_SetWindowPosition(window_, desk.x, desk.y);
                SDL_SetWindowSize(window_, desk.w, desk.h);
                SDL_RaiseWindow(window_);
            } else {
                SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
                SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
            }
            desktop_filled_ = !desktop_filled_;
            return;
        }
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    // Presents the screen when it changed (or the window lost its picture), at most once a
    // refresh unless `now`: then at once.
    void show(machine::Machine& m, bool now)
    {
        feed.echo.count = 0; // the window shows the text screen itself
        for (; m.beeps > 0; --m.beeps) {
            audio_.beep();
        }
        end_note();
        if (!(machine::dirty(m) || !unsent_.empty() || redraw_ || exposed_)) {
            return;
        }
        if (!now && Clock::now() < next_frame_) {
            return; // shown less than a refresh ago: `pump` comes back for it
        }
        compose_changes(m);
        Rect box = unsent_;
        unsent_ = {};
        if (!note_.empty() && !box.empty()) {
            box = machine::joined(box, overlay::note_box(note_)); // drawn again over the change
        }
        if (help_ && (exposed_ || !box.empty())) {
            redraw_ = true; // the help lies over the picture: drawn whole with it
        }
        if (redraw_ || exposed_ || !box.empty()) {
            if (renderer_ != nullptr) {
                present_texture(redraw_ ? gvram::whole : box);
            } else if (exposed_ && !redraw_) {
                // The X server has painted the window black: the rest is the picture's part
                // that is not black, and what changed.
                present_surface(machine::joined(coloured(), box), false);
            } else {
                present_surface(redraw_ ? gvram::whole : box, redraw_);
            }
        }
        redraw_ = false;
        exposed_ = false;
        next_frame_ = Clock::now() + frame_period_;
    }

    // The part of the picture that is not black (colour 0).
    Rect coloured() const
    {
        static const std::vector<std::uint8_t> black(compose::frame_pixels, 0);
        return compose::changed_part(shown_.data(), black.data(), gvram::whole);
    }

    // The picture's pixels in `b` as RGB (all of them under the help), the help and the
    // note over them when they are on.
    const std::uint8_t* rgb_of(const Rect& area)
    {
        palette::Rgb colours[compose::max_colours];
        compose::index_colours(mode_, colours);
        const Rect b = help_ ? gvram::whole : area;
        for (int y = b.y0; y < b.y1; ++y) {
            for (int x = b.x0; x < b.x1; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * sw + x;
                const palette::Rgb c = colours[shown_[i]];
                rgb_[i * 3] = c.r;
                rgb_[i * 3 + 1] = c.g;
                rgb_[i * 3 + 2] = c.b;
            }
        }
        if (help_) {
            overlay::draw_help(rgb_.data());
        }
        if (!note_.empty()) {
            overlay::draw_note(rgb_.data(), note_);
        }
        return rgb_.data();
    }

    void present_texture(const Rect& b)
    {
        const std::uint8_t* rgb = rgb_of(b);
        const SDL_Rect src = {b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0};
        SDL_UpdateTexture(texture_, &src, rgb + (static_cast<std::size_t>(b.y0) * sw + b.x0) * 3,
                          sw * 3);
        int w = 0;
        int h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        const Rect r = letterbox::place(w, h);
        const SDL_Rect dst = {r.x0, r.y0, r.width(), r.height()};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        SDL_RenderPresent(renderer_);
    }

    // Writes the pixels of `b`, each as a whole-factor square, into the window's surface and
    // sends that rectangle (`whole`: the black bars and everything).
    void present_surface(const Rect& b, bool whole)
    {
        SDL_Surface* s = SDL_GetWindowSurface(window_);
        if (s == nullptr || s->format->BytesPerPixel != 4 || (b.empty() && !whole)) {
            return;
        }
        const Rect r = letterbox::place(s->w, s->h);
        const int f = r.width() / sw;
        if (whole) {
            SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
        }
        const std::uint8_t* rgb = rgb_of(b);
        SDL_LockSurface(s);
        const SDL_PixelFormat* pf = s->format;
        auto* base = static_cast<std::uint8_t*>(s->pixels);
        // Only what lies on the surface (a window smaller than the screen shows its top-left).
        const int cols = std::min(b.x1, (s->w - r.x0) / f) - b.x0;
        for (int y = b.y0; y < b.y1 && r.y0 + y * f < s->h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(base + static_cast<std::size_t>(r.y0 + y * f) *
                                                             s->pitch) +
                        r.x0 + b.x0 * f;
            const std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * sw + b.x0) * 3;
            for (int x = 0; x < cols; ++x, p += 3) {
                const Uint32 v = (Uint32{p[0]} >> pf->Rloss << pf->Rshift) |
                                 (Uint32{p[1]} >> pf->Gloss << pf->Gshift) |
                                 (Uint32{p[2]} >> pf->Bloss << pf->Bshift) | pf->Amask;
                for (int k = 0; k < f; ++k) {
                    row[x * f + k] = v;
                }
            }
            for (int k = 1; k < f && r.y0 + y * f + k < s->h; ++k) {
                std::memcpy(base + static_cast<std::size_t>(r.y0 + y * f + k) * s->pitch +
                                (r.x0 + b.x0 * f) * 4,
                            row, static_cast<std::size_t>(std::max(cols, 0)) * f * 4);
            }
        }
        SDL_UnlockSurface(s);
        if (whole) {
            SDL_UpdateWindowSurface(window_);
        } else {
            SDL_Rect dirty = {r.x0 + b.x0 * f, r.y0 + b.y0 * f, (b.x1 - b.x0) * f,
                              (b.y1 - b.y0) * f};
            SDL_UpdateWindowSurfaceRects(window_, &dirty, 1);
        }
    }

    void shut()
    {
        // No thread of ours may be inside SDL while it shuts down.
        stop_watching();
        if (lost_) {
            return; // the display is gone: nothing of it can be closed any more
        }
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
        the_window = nullptr;
    }

    int scale_;
    bool sdl_ = false;  // SDL's video is up
    bool lost_ = false; // the connection to the display is gone
    bool kana_ = false;
    bool help_ = false;
    bool desktop_filled_ = false; // fullscreen made by the program itself (no window manager)
    SDL_Rect windowed_ = {0, 0, sw, sh}; // the window's place before that
    // The X server paints the window black where it is exposed; known only for a window
    // presented through its surface (no renderer), so never set with a renderer.
    bool black_ground_ = false;
    bool exposed_ = false; // ... and it was: only the picture's coloured part is missing
    bool waiting_ = false; // the program waits for a key
    bool redraw_ = false;  // the window lost its picture (exposed, resized): draw it again
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr; // null: frames go to the window's surface
    SDL_Texture* texture_ = nullptr;
    // The screen as last composed, as colour indices (only what changed composed anew), the
    // part of it not presented yet, and the RGB of what was converted.
    std::vector<std::uint8_t> shown_ = std::vector<std::uint8_t>(compose::frame_pixels, 0);
    Rect unsent_;
    std::string note_; // the note of a saved file shown over the picture, until `note_until_`
    Clock::time_point note_until_{};
    std::vector<std::uint8_t> rgb_ = std::vector<std::uint8_t>(compose::frame_bytes, 0);
    Clock::duration frame_period_ = std::chrono::microseconds(16667);
    Clock::time_point next_frame_{};
    Clock::time_point started_{};
    WindowAudio audio_;
    std::string snapshot_;
    bool snapshot_failed_ = false;
    palette::Mode mode_;
    long start_rate_;
    speed::Pace pace_;
    Recorder recorder_;
    std::string title_ = "edamaru";
    std::thread watcher_;
    int stop_watch_[2] = {-1, -1};
    int x_connection_ = -1;         // the X connection's socket, which `pump` waits on
    Clock::time_point last_look_{}; // when SDL was last asked for its events
    Clock::time_point last_pump_{}; // when `pump` last looked at the host
};

} // namespace

std::unique_ptr<Backend> make_sdl_window(const Settings& s, std::string& why)
{
    auto w = std::make_unique<Window>(s);
    if (!w->start(why)) {
        return nullptr;
    }
    return w;
}

} // namespace host
