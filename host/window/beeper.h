// The beeper's sound: the samples of one BEL, for the window's audio queue.
#pragma once

#include <cstdint>
#include <vector>

namespace beeper {

constexpr int tone_hz = 2000;
constexpr int tone_ms = 100;
constexpr int silence_ms = 50;

// One beep at `rate` samples per second, mono, signed 16-bit: a square wave of `tone_hz` for
// `tone_ms`, then `silence_ms` of silence, so that beeps queued one after another stay apart.
// Called by the window once, when it opens the audio device.
std::vector<std::int16_t> beep(int rate);

} // namespace beeper
