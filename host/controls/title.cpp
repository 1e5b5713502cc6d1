// The title: the program's name with the kana lock, the pace and a recording.
#include "host/controls/title.h"

namespace controls {

std::string title(const Shown& s)
{
    std::string t = "edamaru";
    if (s.kana) {
        t += " [\xE3\x82\xAB\xE3\x83\x8A]"; // [カナ]
    }
    bool host_state = false;
    if (s.pace.paused || s.pace.rate != s.start_rate) {
        t += " [" + speed::describe(s.pace) + "]";
        host_state = true;
    }
    if (s.recording) {
        t += " [REC]";
        host_state = true;
    }
    if (host_state) {
        t += " (F1: keys)";
    }
    return t;
}

} // namespace controls
