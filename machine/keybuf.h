// The keyboard buffer of the machine: key bytes in the order they were typed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace keybuf {

constexpr std::size_t capacity = 256;

struct Keybuf {
    std::array<std::uint8_t, capacity> bytes{};
    std::size_t head = 0;  // next byte to pop
    std::size_t count = 0; // bytes held
};

inline std::size_t space(const Keybuf& k)
{
    return capacity - k.count;
}

inline bool empty(const Keybuf& k)
{
    return k.count == 0;
}

// Appends a key; false (and nothing stored) when the buffer is full. Called by the host.
inline bool push(Keybuf& k, std::uint8_t b)
{
    if (k.count == capacity) {
        return false;
    }
    k.bytes[(k.head + k.count) % capacity] = b;
    ++k.count;
    return true;
}

// Takes the oldest key; the buffer must not be empty. Called by the keyboard services.
inline std::uint8_t pop(Keybuf& k)
{
    const std::uint8_t b = k.bytes[k.head];
    k.head = (k.head + 1) % capacity;
    --k.count;
    return b;
}

} // namespace keybuf
