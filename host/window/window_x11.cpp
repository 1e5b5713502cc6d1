// Xlib's functions looked up in the copy SDL loaded (never a second copy, never linked in).
#include "host/window/window_x11.h"

#include <dlfcn.h>

#define SDL_VIDEO_DRIVER_X11 1
#include <SDL2/SDL_syswm.h>

namespace host::x11 {

namespace {

using IOErrorHandler = int (*)(Display*);
using ErrorHandler = int (*)(Display*, XErrorEvent*);

void (*lost_handler)() = nullptr;

int on_io_error(Display*)
{
    lost_handler(); // does not return
    return 0;
}

// A request that failed (an event sent to a window that was destroyed meanwhile, as SDL
// wakes its event loop with one) leaves the program as it was; Xlib's own handler would end
// the process there and then, inside whatever SDL was doing, its exit processing too.
int on_protocol_error(Display*, XErrorEvent*)
{
    return 0;
}

// A function of the libX11 that SDL has loaded; null when it is not loaded.
void* function(const char* name)
{
    static void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    return lib != nullptr ? ::dlsym(lib, name) : nullptr;
}

// SDL's description of `window` in `info`; false when there is no window or it is not X's.
bool wm_info(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
           info.subsystem == SDL_SYSWM_X11;
}

Display* display_of(SDL_Window* window)
{
    SDL_SysWMinfo info;
    return wm_info(window, info) ? info.info.x11.display : nullptr;
}

} // namespace

bool on_x11(SDL_Window* window)
{
    return display_of(window) != nullptr;
}

int connection(SDL_Window* window)
{
    Display* d = display_of(window);
    return d != nullptr ? ConnectionNumber(d) : -1;
}

bool flush_and_peek(SDL_Window* window)
{
    using Flush = int (*)(Display*);
    using Queued = int (*)(Display*, int);
    static auto* flush = reinterpret_cast<Flush>(function("XFlush"));
    static auto* queued = reinterpret_cast<Queued>(function("XEventsQueued"));
    Display* d = display_of(window);
    if (d == nullptr || flush == nullptr || queued == nullptr) {
        return true; // nothing known: look
    }
    flush(d);
    return queued(d, QueuedAlready) > 0;
}

void on_connection_lost(SDL_Window* window, void (*lost)())
{
    using SetHandler = IOErrorHandler (*)(IOErrorHandler);
    auto* set = reinterpret_cast<SetHandler>(function("XSetIOErrorHandler"));
    if (display_of(window) == nullptr || set == nullptr) {
        return;
    }
    lost_handler = lost;
    set(on_io_error);
}

void let_failed_requests_be()
{
    // Loaded here as SDL will load it (the same copy, which SDL's own loading then finds).
    void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    if (auto* set = lib != nullptr
                        ? reinterpret_cast<SetErrorHandler>(::dlsym(lib, "XSetErrorHandler"))
                        : nullptr) {
        set(on_protocol_error);
    }
}

bool black_background(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!wm_info(window, info)) {
        return false;
    }
    using SetBackground = int (*)(Display*, Window, unsigned long);
    using Clear = int (*)(Display*, Window);
    using Flush = int (*)(Display*);
    auto* set = reinterpret_cast<SetBackground>(function("XSetWindowBackground"));
    auto* clear = reinterpret_cast<Clear>(function("XClearWindow"));
    auto* flush = reinterpret_cast<Flush>(function("XFlush"));
    if (set == nullptr || clear == nullptr || flush == nullptr) {
        return false;
    }
    Display* d = info.info.x11.display;
    set(d, info.info.x11.window, BlackPixel(d, DefaultScreen(d)));
    clear(d, info.info.x11.window);
    flush(d);
    return true;
}

bool destroyed(SDL_Window* window, const SDL_SysWMmsg& msg)
{
    SDL_SysWMinfo info;
    if (msg.subsystem != SDL_SYSWM_X11 || msg.msg.x11.event.type != DestroyNotify ||
        !wm_info(window, info)) {
        return false;
    }
    return msg.msg.x11.event.xdestroywindow.window == info.info.x11.window;
}

bool window_manager(SDL_Window* window)
{
    Display* d = display_of(window);
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    auto* intern = reinterpret_cast<InternAtom>(function("XInternAtom"));
    auto* get = reinterpret_cast<GetProperty>(function("XGetWindowProperty"));
    auto* xfree = reinterpret_cast<Free>(function("XFree"));
    if (d == nullptr || intern == nullptr || get == nullptr || xfree == nullptr) {
        return true; // not X: the desktop's compositor manages windows
    }
    const Atom check = intern(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Window root = RootWindow(d, DefaultScreen(d));
    const bool found = get(d, root, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                           &data) == Success &&
                       type == XA_WINDOW && items == 1;
    if (data != nullptr) {
        xfree(data);
    }
    return found;
}

} // namespace host::x11
