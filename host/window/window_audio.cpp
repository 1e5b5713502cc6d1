// The window's beeper: 2 kHz beeps queued on SDL's default output device.
#include "host/window/window_audio.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "host/window/beeper.h"

namespace host {

void WindowAudio::beep()
{
    if (mute_) {
        return;
    }
    if (device_ == 0 && !open()) {
        // No audio, or a sound system that lists no output device at all: the beeper stays
        // silent from now on, and that is no error (nor a screenful of the sound library's
        // complaints at every beep).
        mute_ = true;
        return;
    }
    const auto bytes = static_cast<Uint32>(samples_.size() * sizeof samples_[0]);
    // A flood of BELs is not queued for minutes: at most about two seconds stay pending.
    if (SDL_GetQueuedAudioSize(device_) > bytes * 13) {
        return;
    }
    if (SDL_QueueAudio(device_, samples_.data(), bytes) == 0) {
        const auto length = std::chrono::milliseconds(beeper::tone_ms + beeper::silence_ms);
        done_ = std::max(done_, Clock::now()) + length;
    }
}

int WindowAudio::ms_to_silence() const
{
    if (device_ == 0) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(done_ - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void WindowAudio::idle()
{
    if (device_ != 0 && Clock::now() >= done_ && SDL_GetQueuedAudioSize(device_) == 0) {
        close();
    }
}

// SDL's audio and its default output device, mono 16-bit; false when neither is to be had.
bool WindowAudio::open()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    SDL_AudioSpec have;
    if (SDL_GetNumAudioDevices(0) != 0) {
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    if (have.freq != rate_) {
        rate_ = have.freq;
        samples_ = beeper::beep(rate_);
    }
    done_ = Clock::now();
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void WindowAudio::close()
{
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        device_ = 0;
    }
}

} // namespace host
