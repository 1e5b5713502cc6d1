// The graphics calls a tree makes tens of thousands of times, inline in the program: `setcolor`
// once a square, `line` four times. What they do is in platform/graphics.h; the rare paths (a
// call before start-up, the trace) stay out of line in platform/graphics.cpp. They see only the
// runtime's drawing part (platform/drawing.h).
#pragma once

#include <cstdint>

#include "machine/gvram.h"
#include "machine/palette.h"
#include "platform/drawing.h"

namespace platform::graphics_calls {

// Any drawing call after a failed start-up ends the program, as the BGI kernel does.
[[noreturn]] void not_initialised();

// The trace lines of the two calls, kept out of their hot paths. Not marked cold: a traced run
// then draws through the same code as an untraced one, not through a copy made for size.
EDAMARU_NOINLINE void trace_setcolor(int colour);
EDAMARU_NOINLINE void trace_line(int x1, int y1, int x2, int y2);

// A drawing call: a safe point that counts the lines it draws (1 for `line`, else 0). Returns
// whether the call is traced; one branch for both flags while drawing untraced.
inline bool drawing_call(int lines)
{
    safe_point(lines);
    const Drawing& d = drawing();
    if (plain(d)) {
        return false;
    }
    if (!d.ready) {
        not_initialised();
    }
    return d.traced;
}

} // namespace platform::graphics_calls

inline void setcolor(int colour)
{
    namespace g = platform::graphics_calls;
    platform::Drawing& d = platform::drawing();
    if (g::drawing_call(0)) {
        g::trace_setcolor(colour);
    }
    d.colour =
        static_cast<std::uint8_t>(colour & palette::plane_mask(platform::the_machine().mode));
}

inline void line(int x1, int y1, int x2, int y2)
{
    namespace g = platform::graphics_calls;
    platform::Drawing& d = platform::drawing();
    if (g::drawing_call(1)) {
        g::trace_line(x1, y1, x2, y2);
    }
    gvram::line(platform::the_machine().graphics, x1, y1, x2, y2, d.colour);
}
