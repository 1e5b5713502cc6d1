// Fuzz target: Shift-JIS text at any position, into graphics text and onto the text screen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/harness.h"
#include "machine/compose.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/runtime.h"

namespace {

std::int16_t int16_at(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

} // namespace

// Input: x and y (16 bits each, little-endian), the text cursor's row and column (a byte
// each), then the text, which may hold NULs: each piece between them is written once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t n)
{
    if (n < 6) {
        return 0;
    }
    fuzz::begin(nullptr, 0);
    machine::Machine& m = platform::runtime.machine;
    const int x = int16_at(data);
    const int y = int16_at(data + 2);
    m.text.cursor_row = data[4] % (tvram::last_row(m.text) + 1);
    m.text.cursor_col = data[5] % tvram::columns;
    const std::string text(reinterpret_cast<const char*>(data + 6), n - 6);
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\0', at), text.size());
        const std::string piece = text.substr(at, end - at);
        outtextxy(x, y, piece.c_str());
        cprintf("%s", piece.c_str());
        std::printf("%s", piece.c_str());
        at = end + 1;
    }
    if (m.text.cursor_row < 0 || m.text.cursor_row > tvram::last_row(m.text) ||
        m.text.cursor_col < 0 || m.text.cursor_col >= tvram::columns) {
        std::abort();
    }
    platform::runtime.backend->present(m);
    static std::uint8_t rgb[compose::frame_bytes];
    compose::frame(m, rgb);
    // The snapshot's rows: the same pixels through their palette as the RGB frame.
    static std::uint8_t rows[compose::packed_bytes];
    palette::Rgb colours[compose::max_colours];
    const compose::Packed p = compose::packed_frame(m, rows, colours);
    for (std::size_t i = 0; i < compose::frame_pixels; ++i) {
        const std::uint8_t* row = rows + i / gvram::width * (p.row_bytes + 1) + 1;
        const std::size_t bit = i % gvram::width * static_cast<std::size_t>(p.depth);
        const int e =
            (row[bit / 8] >> (8 - p.depth - static_cast<int>(bit % 8))) & ((1 << p.depth) - 1);
        if (e >= p.count || colours[e].r != rgb[3 * i] || colours[e].g != rgb[3 * i + 1] ||
            colours[e].b != rgb[3 * i + 2]) {
            std::abort();
        }
    }
    return 0;
}
