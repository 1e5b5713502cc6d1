// The runtime: start-up before `main`, the safe-point service, key waits, trace lines and the
// exit processing that runs on every way out.
#include "platform/system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/streams.h"
#include "platform/interrupts.h"
#include "platform/streams.h"
#include "platform/timing.h"

namespace platform {

machine::Machine the_machine;
host::Backend* backend = nullptr;
host::Trace* trace = nullptr;
int calls_to_service = 0;

namespace {

// How many lines are drawn between two looks at the host: a few thousand when drawing flat
// out, fewer when paced.
int service_interval = 4096;

// Runs from the C library's exit, so that the program's own `exit` goes through it.
void exit_processing(int status, void*)
{
    trace_call("exit", status);
    restore_vectors();
    the_machine.graphics.display_on = false;
    the_machine.dirty = true;
    if (backend != nullptr) {
        backend->close(the_machine);
    }
    if (trace != nullptr) {
        trace->close();
    }
    // The backend and the trace live until the process is gone: nothing may run after this
    // that still uses them, so they are never destroyed.
}

// The window when one is asked for or, unset, when there is a display; headless otherwise.
std::unique_ptr<host::Backend> choose_backend(const host::Settings& s)
{
    if (s.display == host::Display::headless) {
        return host::make_headless(s);
    }
    std::string why;
    if (auto window = host::make_window(s, why)) {
        return window;
    }
    if (s.display == host::Display::window) {
        return host::make_no_display(why);
    }
    std::fprintf(stderr, "edamaru: no display (%s); running headless\n", why.c_str());
    return host::make_headless(s);
}

} // namespace

void look_at_host(int timeout_ms)
{
    backend->pump(the_machine, timeout_ms);
    if (the_machine.quit) {
        // The host's window was closed: the program ends as after "no" at the question, and
        // the exit processing switches the graphics off and completes the trace.
        std::exit(1);
    }
    take_interrupts();
}

void service()
{
    const int drawn = service_interval - calls_to_service;
    calls_to_service = service_interval;
    look_at_host(0);
    if (pacing()) {
        pace(drawn);
    }
    backend->present(the_machine);
}

void start(const host::Settings& s)
{
    host::open_closed_standard_streams();
    the_machine.mode = s.colours;
    // Allocated, not static: start-up runs while other static objects may not be built yet.
    if (!s.trace.empty()) {
        std::string error;
        auto* t = new host::Trace;
        if (t->open(s.trace, error)) {
            trace = t;
        } else {
            std::fprintf(stderr, "%s; no trace\n", error.c_str());
            delete t;
        }
    }
    backend = choose_backend(s).release();
    reset_vectors();
    if (const int batch = start_pacing(s.line_rate); batch > 0) {
        service_interval = batch;
    }
    calls_to_service = service_interval;
    put_streams_on_console();
    ::on_exit(exit_processing, nullptr);
}

void start()
{
    host::Settings s;
    std::string error;
    if (!host::parse_settings([](const char* name) -> const char* { return std::getenv(name); },
                              s, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(2);
    }
    start(s);
}

void about_to_wait()
{
    backend->waiting(the_machine);
    // Written out at every wait, so that whoever watches the trace sees where the program is.
    if (trace != nullptr) {
        trace->flush();
    }
}

int next_key()
{
    machine::Machine& m = the_machine;
    for (;;) {
        if (!keybuf::empty(m.keys)) {
            return keybuf::pop(m.keys);
        }
        if (m.keys_closed) {
            return -1;
        }
        backend->present(m);
        look_at_host(-1);
    }
}

void end_of_input()
{
    if (the_machine.keys_error != 0) {
        std::fprintf(stderr, "edamaru: cannot read standard input: %s\n",
                     std::strerror(the_machine.keys_error));
    } else {
        std::fprintf(stderr, "edamaru: end of input\n");
    }
    std::exit(1);
}

namespace {

char* put_number(char* p, long v)
{
    char digits[24];
    int n = 0;
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0) {
        *p++ = '-';
    }
    while (n > 0) {
        *p++ = digits[--n];
    }
    return p;
}

} // namespace

void trace_words(const char* word, const long* numbers, std::size_t n)
{
    char buf[160];
    const std::size_t len = std::strlen(word);
    std::memcpy(buf, word, len);
    char* p = buf + len;
    for (std::size_t i = 0; i < n; ++i) {
        *p++ = ' ';
        p = put_number(p, numbers[i]);
    }
    trace->line(buf, static_cast<std::size_t>(p - buf));
}

void trace_hex(const char* word, const std::uint8_t* bytes, std::size_t n)
{
    static const char hex[] = "0123456789abcdef";
    std::string s(word);
    if (n > 0) {
        s += ' ';
    }
    for (std::size_t i = 0; i < n; ++i) {
        s += hex[bytes[i] >> 4];
        s += hex[bytes[i] & 15];
    }
    trace->line(s.data(), s.size());
}

} // namespace platform
