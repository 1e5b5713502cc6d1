// The window's beeper on the sound card, through SDL's audio queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include <SDL2/SDL_audio.h>

namespace host {

class WindowAudio {
public:
    explicit WindowAudio(bool mute) : mute_(mute) {}
    WindowAudio(const WindowAudio&) = delete;
    WindowAudio& operator=(const WindowAudio&) = delete;
    ~WindowAudio()
    {
        close();
    }

    // Queues one beep behind those still sounding; the program never waits for the sound.
    // The device is opened on the first beep. Called by the window's `present`.
    void beep();

    // Milliseconds until everything queued has played; -1 when nothing is playing. The
    // window's `pump` wakes then to call `idle`.
    int ms_to_silence() const;

    // Closes the device once everything has played: an open device, even SDL's audio
    // subsystem alone, keeps threads of SDL's waking up. Called by the window's `pump`.
    void idle();

    // Closes the device at once. Called before SDL shuts down.
    void close();

private:
    using Clock = std::chrono::steady_clock;
    bool open();

    bool mute_;
    SDL_AudioDeviceID device_ = 0;
    Clock::time_point done_{};
    int rate_ = 0;
    std::vector<std::int16_t> samples_;
};

} // namespace host
