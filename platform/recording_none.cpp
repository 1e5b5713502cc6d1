// PC98_RECORD in a build without the GIF recorder (the browser's): nothing is recorded.
#include <cstdio>

#include "platform/recording.h"

namespace platform {

void start_recording(const host::Settings& s)
{
    if (!s.record.empty()) {
        std::fprintf(stderr, "edamaru: PC98_RECORD: no recording in this build\n");
    }
}

void record_screen(bool) {}

void finish_recording() {}

void drop_recording() {}

} // namespace platform
