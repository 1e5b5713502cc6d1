// The interrupt vector table of the machine: 256 entries, each the routine an interrupt runs.
#pragma once

#include <array>
#include <cstddef>

namespace vectors {

// An interrupt routine: takes nothing, returns nothing; it may end the program.
using Routine = void (*)();

constexpr std::size_t count = 256;

// Vector 06h: raised by the STOP key.
constexpr int stop_key = 0x06;

// Plain memory, as the table at address 0 of the real machine. An empty entry (nullptr) is
// never run; the platform fills every entry with the machine's own routines at start-up.
struct Table {
    std::array<Routine, count> entries{};
};

inline Routine get(const Table& t, int n)
{
    return t.entries[static_cast<std::size_t>(n) & (count - 1)];
}

inline void set(Table& t, int n, Routine r)
{
    t.entries[static_cast<std::size_t>(n) & (count - 1)] = r;
}

} // namespace vectors
