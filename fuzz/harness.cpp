// The fuzz targets' shared set-up: the key-typing backend and a fresh machine per input.
#include "fuzz/harness.h"

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "host/process/settings.h"
#include "host/files/trace.h"
#include "platform/graphics.h"
#include "platform/runtime.h"

namespace fuzz {

namespace {

// The real headless backend, whose text mirror goes to /dev/null; every input's backend
// hands its screens on to it. Made once, and never part of the runtime, so `reset` keeps it.
host::Backend* headless = nullptr;

void once()
{
    // The headless backend must find no terminal to put into raw mode, and its text mirror
    // must not flood the fuzzer's output.
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) {
        std::abort();
    }
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
    // The runtime starts once, as in the program: the standard streams on the console, the
    // exit processing arranged. Its own backend is kept as the presenting one.
    host::Settings s;
    s.display = host::Display::headless;
    platform::start(s);
    headless = platform::runtime.backend;
    platform::runtime.backend = nullptr;
}

} // namespace

KeyBackend::KeyBackend(const std::uint8_t* data, std::size_t n) : data_(data), left_(n) {}

bool KeyBackend::typing() const
{
    return left_ > 0 || !keybuf::empty(platform::runtime.machine.keys);
}

bool KeyBackend::open_display(std::string&)
{
    return true;
}

void KeyBackend::pump(machine::Machine& m, int)
{
    while (keybuf::space(m.keys) > 0) {
        if (left_ > 0) {
            keybuf::push(m.keys, *data_++);
            --left_;
        } else {
            keybuf::push(m.keys, '\n');
        }
    }
}

void KeyBackend::present(machine::Machine& m)
{
    headless->feed = feed; // what the platform fed this backend, for the real one to show
    feed = host::Feed{};
    headless->present(m);
}

void KeyBackend::waiting(machine::Machine& m)
{
    present(m);
}

void KeyBackend::close(machine::Machine&) {}

KeyBackend& begin(const std::uint8_t* data, std::size_t n, bool colours8)
{
    if (headless == nullptr) {
        once();
    }
    platform::Runtime& rt = platform::runtime;
    rt.reset();
    rt.machine.mode = colours8 ? palette::Mode::colours8 : palette::Mode::colours16;
    auto* keys = new KeyBackend(data, n);
    rt.backend = keys;
    auto* t = new host::Trace;
    std::string error;
    if (!t->open("/dev/null", error)) {
        std::abort();
    }
    rt.trace = t;
    rt.drawing.traced = true;
    int gd = 0;
    int gm = 0;
    registerfarbgidriver(PC98_driver_far);
    initgraph(&gd, &gm, "");
    return *keys;
}

} // namespace fuzz
