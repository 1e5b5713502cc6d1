// The session's recording: the recorder fed by the runtime at its safe points and waits.
#include "platform/recording.h"

#include <cstdio>
#include <string>

#include "host/record/recorder.h"
#include "platform/runtime.h"

namespace platform {

namespace {

std::uint64_t now_ms()
{
    const std::int64_t us = runtime.clock.us;
    return us > 0 ? static_cast<std::uint64_t>(us / 1000) : 0;
}

void failed(const std::string& error)
{
    std::fprintf(stderr, "edamaru: PC98_RECORD: %s; no recording\n", error.c_str());
    delete runtime.recording;
    runtime.recording = nullptr;
}

} // namespace

void start_recording(const host::Settings& s)
{
    if (s.record.empty()) {
        return;
    }
    runtime.recording = new host::Recorder;
    std::string error;
    if (!runtime.recording->open(s.record, s.colours, error)) {
        failed(error);
    }
}

void record_screen(bool force)
{
    host::Recorder* r = runtime.recording;
    if (r == nullptr || !(force || machine::dirty(runtime.machine))) {
        return;
    }
    std::string error;
    if (!r->frame(runtime.machine, machine::changed(runtime.machine), now_ms(), error)) {
        failed(error);
    }
}

void finish_recording()
{
    host::Recorder* r = runtime.recording;
    if (r == nullptr) {
        return;
    }
    std::string error;
    if (!r->finish(now_ms(), error)) {
        std::fprintf(stderr, "edamaru: PC98_RECORD: %s\n", error.c_str());
    }
    // The recorder stays: exit processing runs once, and nothing after it records.
}

void drop_recording()
{
    delete runtime.recording;
    runtime.recording = nullptr;
}

} // namespace platform
