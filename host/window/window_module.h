// The window module's interface: the window as a module of its own (edamaru-window.so), loaded
// only when a window is to be opened, so that a headless run maps none of SDL and the
// libraries behind it. Its one table, and the program's functions it takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/backend.h"
#include "host/process/modules.h"

namespace host {

// The module's one table (host/window/window_module.cpp); `version` raised with every change.
struct WindowModule {
    static constexpr std::uint32_t version = 1;
    ModuleStamp stamp;
    // The window opened, or null with the reason in `why`. The caller owns the backend.
    Backend* (*open)(const Settings* s, std::string* why);
};

// The module's file, what it is in messages, and its one entry (returning the table).
constexpr Module window_module = {"edamaru-window.so", "window", "edamaru_window_module"};

// The SDL2 window itself (host/window/window.cpp), in the module.
std::unique_ptr<Backend> make_sdl_window(const Settings& s, std::string& why);

// What the module takes from the program, the one copy of each (the signal state among them),
// declared in their own headers: the program exports exactly these functions and nothing else
// of its own, by a linker's dynamic list the build makes from the module's needs
// (cmake/window_exports.cmake), so that a function added here or changed there is exported
// as it is, and one that is no longer taken is no longer exported.
//   the signals (host/process/signals.h):   catch_signals, take_signals, signal_fd
//   the files (host/files/):                write_png_numbered, write_snapshot
//   the recorder (host/record/recorder.h):  Recorder(), ~Recorder(), open_numbered, frame,
//                                           finish
//   the machine (machine/):                 font::half, gvram::fill, gvram::line_clipped,
//                                           palette::rgb, compose::frame, compose::indexed_rect,
//                                           compose::changed_part, compose::index_colours
//   the text (host/text/unicode.h):         unicode::sjis_of_unicode

} // namespace host
