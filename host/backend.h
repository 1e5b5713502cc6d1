// The one interface between the platform services and a host backend (headless or window).
#pragma once

#include <memory>
#include <string>

#include "machine/machine.h"

namespace host {

struct Settings;

class Backend {
public:
    virtual ~Backend() = default;

    // Graphics start-up asks for the display. False, with the reason in `why`, when there is
    // none to be had; the graphics layer then behaves as after a failed start-up.
    virtual bool open_display(std::string& why) = 0;

    // Moves the host's input into the machine: keys into its keyboard buffer, or
    // `keys_closed` when no key can come any more. Waits up to `timeout_ms` (-1: for ever)
    // for something to arrive; 0 only looks. Called at every wait and, when due, at safe points.
    // A STOP press is input too: `machine::press_stop(m)` (machine/machine.h); the platform
    // raises interrupt 06h as soon as `pump` returns. A timed wait must sleep even when no key
    // can be taken (buffer full, input ended), so that waits never spin.
    virtual void pump(machine::Machine& m, int timeout_ms) = 0;

    // Shows what changed: the screens' changed part (machine::take_changed, whose rectangle is
    // all that needs composing), the console's echo, the beeps.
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
