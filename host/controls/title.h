// The title of the window and of the page: the program's name and what the host's keys set.
#pragma once

#include <string>

#include "host/controls/speed.h"

namespace controls {

struct Shown {
    bool kana = false;   // the kana lock is on
    speed::Pace pace;    // the pace in force
    long start_rate = 0; // the pace the program started with
    bool recording = false;
};

// "edamaru", then the kana lock ("[カナ]"), the pace when it is not the one the program
// started with or is paused ("[8000 lines/s]"), a recording ("[REC]"), and, after a pace or a
// recording, where the keys are told ("(F1: keys)"). Called by the window and the page whenever
// one of them may have changed.
std::string title(const Shown& s);

} // namespace controls
