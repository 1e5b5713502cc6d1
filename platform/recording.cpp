// The session's recording: the recorder fed by the runtime, and the machine's clock.
#include "platform/recording.h"

#include <cstdio>

#include "host/recorder.h"
#include "platform/runtime.h"

namespace platform {

namespace {

std::uint64_t now_ms()
{
    const Runtime::Recording& r = runtime.recording;
    if (!r.real_time) {
        return r.counted_ms;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - r.started);
    return static_cast<std::uint64_t>(ms.count());
}

void failed(const std::string& error)
{
    std::fprintf(stderr, "edamaru: PC98_RECORD: %s; no recording\n", error.c_str());
    delete runtime.recording.recorder;
    runtime.recording.recorder = nullptr;
}

} // namespace

void start_recording(const host::Settings& s, bool real_time)
{
    Runtime::Recording& r = runtime.recording;
    if (s.record.empty()) {
        return;
    }
    r.real_time = real_time;
    r.started = Clock::now();
    r.counted_ms = 0;
    r.rate = s.line_rate_set ? s.line_rate : host::shown_line_rate;
    r.recorder = new host::Recorder;
    std::string error;
    if (!r.recorder->open(s.record, s.colours, true, error)) {
        failed(error);
    }
}

long recording_rate()
{
    const Runtime::Recording& r = runtime.recording;
    return r.recorder != nullptr && !r.real_time ? r.rate : 0;
}

void record_screen(bool force)
{
    Runtime::Recording& r = runtime.recording;
    if (r.recorder == nullptr || !(force || runtime.machine.dirty)) {
        return;
    }
    std::string error;
    if (!r.recorder->frame(runtime.machine, now_ms(), error)) {
        failed(error);
    }
}

void record_lines(int lines)
{
    Runtime::Recording& r = runtime.recording;
    if (r.recorder != nullptr && !r.real_time && r.rate > 0 && lines > 0) {
        // From all the lines so far, so that batches of any size add up without drifting.
        r.counted_lines += static_cast<std::uint64_t>(lines);
        r.counted_ms = r.waited_ms + r.counted_lines * 1000 / static_cast<std::uint64_t>(r.rate);
    }
}

void record_key_wait()
{
    record_delay(1000);
}

void record_delay(unsigned milliseconds)
{
    Runtime::Recording& r = runtime.recording;
    if (r.recorder != nullptr && !r.real_time) {
        r.waited_ms += milliseconds;
        r.counted_ms += milliseconds;
    }
}

void finish_recording()
{
    Runtime::Recording& r = runtime.recording;
    if (r.recorder == nullptr) {
        return;
    }
    std::string error;
    if (!r.recorder->finish(now_ms(), error)) {
        std::fprintf(stderr, "edamaru: PC98_RECORD: %s\n", error.c_str());
    }
    // The recorder stays: exit processing runs once, and nothing after it records.
}

} // namespace platform
