// The call trace as the platform services write it: one line per call, a word and numbers, or
// a word and hex bytes. Costs one test of a pointer when there is no trace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/runtime.h"

namespace platform {

// The words are the calls' names, string literals: their size is known here.
template <std::size_t N, typename... Ints>
inline void trace_call(const char (&word)[N], Ints... values)
{
    if (runtime.trace != nullptr) {
        runtime.trace->words_literal(word, static_cast<long>(values)...);
    }
}

inline void trace_bytes(const char* word, const std::uint8_t* bytes, std::size_t n)
{
    if (runtime.trace != nullptr) {
        runtime.trace->hex(word, bytes, n);
    }
}

} // namespace platform
