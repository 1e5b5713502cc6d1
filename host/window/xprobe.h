// A bounded look at the X display before SDL opens it: does it answer, and has it a GPU?
#pragma once

#include <string>

namespace xprobe {

enum class Answer {
    answered,       // the server sent its connection reply (accepted or refused)
    no_answer,      // connected, but nothing came back in time
    interrupted,    // a signal the program takes (host/process/signals.h) came first
    cannot_connect, // no server there: SDL finds that out and says so itself
    not_probed,     // a display this look does not handle (a remote host name, say)
};

struct Result {
    Answer answer = Answer::not_probed;
    // The server has direct rendering on a GPU (the DRI3, DRI2 or NV-GLX extension): OpenGL
    // through it is a real GPU's. Without them (Xvfb, a remote display) any OpenGL the
    // window could get is a software rasteriser.
    bool gpu = false;
};

// Connects to the X display `display` (as DISPLAY names it: ":0", "unix:1.0", "127.0.0.1:2",
// "localhost:10") with the user's Xauthority cookie, waits at most `limit_ms` for the
// server's connection reply, asks it for the direct-rendering extensions and disconnects.
// Never blocks longer than `limit_ms`, and returns at once when a signal the program takes
// arrives. Called by the window before SDL connects, since Xlib would wait for a server that
// accepts and never answers for ever.
Result probe(const std::string& display, int limit_ms);

} // namespace xprobe
