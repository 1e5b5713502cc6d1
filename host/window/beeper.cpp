// The beeper's square wave.
#include "host/window/beeper.h"

namespace beeper {

std::vector<std::int16_t> beep(int rate)
{
    // A quarter of full scale: loud enough to hear, far from clipping.
    constexpr std::int16_t level = 8192;
    const long tone = static_cast<long>(rate) * tone_ms / 1000;
    const long total = static_cast<long>(rate) * (tone_ms + silence_ms) / 1000;
    std::vector<std::int16_t> s(static_cast<std::size_t>(total), 0);
    for (long i = 0; i < tone; ++i) {
        // Half periods counted exactly in whole samples: high in even ones, low in odd ones.
        const long half = i * 2 * tone_hz / rate;
        s[static_cast<std::size_t>(i)] = half % 2 == 0 ? level : -level;
    }
    return s;
}

} // namespace beeper
