// A rectangle of pixels or of text cells: a screen's changed part, a place in a window, a box.
#pragma once

namespace machine {

// Columns `x0` to `x1 - 1` and rows `y0` to `y1 - 1`; empty when either range is.
struct Rect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    bool empty() const
    {
        return x1 <= x0 || y1 <= y0;
    }
    int width() const
    {
        return x1 - x0;
    }
    int height() const
    {
        return y1 - y0;
    }
};

// The smallest rectangle holding both; an empty one adds nothing.
inline Rect joined(const Rect& a, const Rect& b)
{
    if (a.empty()) {
        return b;
    }
    if (b.empty()) {
        return a;
    }
    return {a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1,
            a.y1 > b.y1 ? a.y1 : b.y1};
}

// The part of `a` inside `b` (empty when none is).
inline Rect clipped(const Rect& a, const Rect& b)
{
    return {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
            a.y1 < b.y1 ? a.y1 : b.y1};
}

} // namespace machine
