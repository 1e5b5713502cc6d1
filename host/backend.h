// The one interface between the platform services and a host backend (headless or window).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/machine.h"

namespace host {

struct Settings;

// What the host asks of the platform and tells it, besides the keys and the STOP key (which go
// into the machine as on the real one). A backend notes them during `pump`; the platform acts
// on them as soon as `pump` has returned, never inside it.
struct Requests {
    bool keys_closed = false; // the host has no further keys: end of input
    int keys_error = 0;       // with `keys_closed`: the read error that ended them (an errno)
    bool quit = false;        // the host asks the program to end (its window was closed)
    int end_signal = 0;       // the host was told to end by this signal (SIGTERM, SIGHUP)
    // The drawing's pace, an emulator's speed control that the host may change at any time:
    // lines a second, 0 for as fast as the machine goes; `paused` holds a drawing between two
    // lines (the STOP key still works; a prompt is not affected).
    long line_rate = 0;
    bool paused = false;
};

// The bytes the console has shown since the host last took them: Shift-JIS text as written,
// plus '\r', '\n', '\b' (one cell back and blank) and '\f' (the screen cleared). A host that
// mirrors the text screen as a stream (the headless one) reads it; others just drop it.
struct Echo {
    std::array<std::uint8_t, 1024> bytes{};
    std::size_t count = 0;
};

inline bool echo_full(const Echo& e, std::size_t more)
{
    return e.count + more > e.bytes.size();
}

inline void echo_put(Echo& e, std::uint8_t b)
{
    if (e.count < e.bytes.size()) {
        e.bytes[e.count++] = b;
    }
}

// The text the graphics layer drew (outtextxy) since the host last took it: each call's
// Shift-JIS bytes followed by '\n'. A host that shows no graphics mirrors it as lines.
struct DrawnText {
    std::array<std::uint8_t, 256> bytes{};
    std::size_t count = 0;
};

// Notes one outtextxy call's text; what does not fit is left out, a line end always kept.
inline void note_drawn_text(DrawnText& t, const std::uint8_t* bytes, std::size_t n)
{
    const std::size_t room = t.bytes.size() - t.count;
    if (room == 0) {
        return;
    }
    const std::size_t take = n < room - 1 ? n : room - 1;
    for (std::size_t i = 0; i < take; ++i) {
        t.bytes[t.count++] = bytes[i];
    }
    t.bytes[t.count++] = '\n';
}

// What the platform hands the host besides the screens: the text the console and the graphics
// layer wrote, for a host that mirrors them as a stream. The backend empties it as it takes it.
struct Feed {
    Echo echo;
    DrawnText drawn_text;
};

class Backend {
public:
    virtual ~Backend() = default;

    // The backend's mailbox: the requests it notes for the platform, the text fed to it.
    Requests requests;
    Feed feed;

    // Graphics start-up asks for the display. False, with the reason in `why`, when there is
    // none to be had; the graphics layer then behaves as after a failed start-up.
    virtual bool open_display(std::string& why) = 0;

    // Moves the host's input into the machine: keys into its keyboard buffer, or
    // `requests.keys_closed` when no key can come any more. Waits up to `timeout_ms` (-1: for ever)
    // for something to arrive; 0 only looks. Called at every wait and, when due, at safe points.
    // A STOP press is input too: `machine::press_stop(m)` (machine/machine.h); the platform
    // raises interrupt 06h as soon as `pump` returns. A timed wait must sleep even when no key
    // can be taken (buffer full, input ended), so that waits never spin.
    virtual void pump(machine::Machine& m, int timeout_ms) = 0;

    // Shows what changed: the screens' changed part (machine::take_changed, whose rectangle is
    // all that needs composing), the console's echo in `feed`, the beeps.
    // Called when due during drawing, before every wait and at exit.
    virtual void present(machine::Machine& m) = 0;

    // The program is about to wait for a key (at the start of every `gets` and `getch`).
    virtual void waiting(machine::Machine& m) = 0;

    // A line is about to go to standard error: whatever the mirror holds goes out first, so
    // that a log of both streams keeps their order. Backends without a mirror do nothing.
    virtual void flush_mirror(machine::Machine&) {}

    // The last call, from exit processing: everything shown, the host put back as it was
    // (terminal modes, window). The graphics display is already off.
    virtual void close(machine::Machine& m) = 0;
};

// The headless backend: keys from standard input, the text screen mirrored to standard
// output, PNG snapshots at every wait.
std::unique_ptr<Backend> make_headless(const Settings& s);

// The window backend: the screen in an SDL2 window (opened at once), keys from it, beeps on
// the sound card. Null, with SDL's reason in `why`, when no window can be had.
std::unique_ptr<Backend> make_window(const Settings& s, std::string& why);

// The backend for a window asked for and not to be had: graphics start-up fails with `why`.
std::unique_ptr<Backend> make_no_display(const std::string& why);

} // namespace host
