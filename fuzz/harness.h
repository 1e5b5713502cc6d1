// What every fuzz target shares: a backend that types the fuzz bytes as keys, and the machine
// set up as after graphics start-up, fresh for each input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/backend.h"

namespace fuzz {

// Keys from the fuzz input. Once the input is used up it types Return (LF) for ever, so that
// no wait of the console ever meets the end of input, which would end the process. What it
// presents goes through the real headless backend, whose text mirror is fed to /dev/null.
class KeyBackend final : public host::Backend {
public:
    KeyBackend(const std::uint8_t* data, std::size_t n);
    // True while some input is neither in the keyboard buffer nor typed yet.
    bool typing() const;

    bool open_display(std::string& why) override;
    void pump(machine::Machine& m, int timeout_ms) override;
    void present(machine::Machine& m) override;
    void waiting(machine::Machine& m) override;
    void close(machine::Machine& m) override;

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t left_ = 0;
};

// Called at the start of every input: standard input and output on /dev/null and the runtime
// started (once); then the runtime reset, a fresh machine in `colours8` mode or not, a backend
// typing `data`, a trace to /dev/null, graphics started. Returns the backend.
KeyBackend& begin(const std::uint8_t* data, std::size_t n, bool colours8 = false);

} // namespace fuzz
