// SHA-256 of bytes, for the module loader's check of a module's file against the build's record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

using Sha256 = std::array<std::uint8_t, 32>;

// The digest of bytes fed in pieces: `add` any number of times, then `finish` once. Called by
// the module loader (host/process/modules.cpp) on what it read of a module's file.
class Sha256Stream {
public:
    Sha256Stream();
    void add(const std::uint8_t* bytes, std::size_t n);
    Sha256 finish();

private:
    void block(const std::uint8_t* p);

    std::uint32_t h_[8];
    std::uint8_t pending_[64];
    std::size_t pending_n_ = 0;
    std::uint64_t total_ = 0;
};

} // namespace host
