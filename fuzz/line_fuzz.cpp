// Fuzz target: setcolor and line with any 16-bit numbers, checked against a plain walk of the
// whole unclipped line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "fuzz/harness.h"
#include "machine/gvram.h"
#include "platform/graphics.h"
#include "platform/runtime.h"

namespace {

std::int16_t int16_at(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// Every step of the line, on the screen or not: step k sets the pixel whose minor offset is
// round(k * minor / major), halves rounded away from the start.
void reference_line(gvram::Gvram& g, long long x1, long long y1, long long x2, long long y2,
                    std::uint8_t colour)
{
    const long long dx = std::llabs(x2 - x1);
    const long long dy = std::llabs(y2 - y1);
    const long long sx = x2 >= x1 ? 1 : -1;
    const long long sy = y2 >= y1 ? 1 : -1;
    const long long major = std::max(dx, dy);
    const long long minor = std::min(dx, dy);
    for (long long k = 0; k <= major; ++k) {
        const long long off = major == 0 ? 0 : (2 * k * minor + major) / (2 * major);
        const long long x = x1 + sx * (dx >= dy ? k : off);
        const long long y = y1 + sy * (dx >= dy ? off : k);
        if (x >= 0 && x < gvram::width && y >= 0 && y < gvram::height) {
            gvram::put(g, static_cast<int>(x), static_cast<int>(y), colour);
        }
    }
}

} // namespace

// Input: the display mode (one byte), then records of five 16-bit numbers: a colour and the
// two end points of a line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t n)
{
    if (n < 1) {
        return 0;
    }
    const bool colours8 = (data[0] & 1) != 0;
    fuzz::begin(nullptr, 0, colours8);
    const machine::Machine& m = platform::runtime.machine;
    const std::uint8_t mask = colours8 ? 0x07 : 0x0F;
    static gvram::Gvram expected;
    expected.px.fill(0);
    for (std::size_t at = 1; at + 10 <= n; at += 10) {
        const int colour = int16_at(data + at);
        const int x1 = int16_at(data + at + 2);
        const int y1 = int16_at(data + at + 4);
        const int x2 = int16_at(data + at + 6);
        const int y2 = int16_at(data + at + 8);
        setcolor(colour);
        line(x1, y1, x2, y2);
        reference_line(expected, x1, y1, x2, y2, static_cast<std::uint8_t>(colour & mask));
    }
    if (!std::equal(m.graphics.px.begin(), m.graphics.px.end(), expected.px.begin())) {
        std::abort();
    }
    return 0;
}
