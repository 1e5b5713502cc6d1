// Where the 640 x 400 screen goes in a window: square pixels, a whole zoom factor, centred.
#pragma once

#include <algorithm>

#include "machine/gvram.h"
#include "machine/rect.h"

namespace letterbox {

constexpr int screen_width = gvram::width;
constexpr int screen_height = gvram::height;

// The largest whole factor at which the screen fits `width` x `height`, at least 1.
constexpr int fit(int width, int height)
{
    return std::max(1, std::min(width / screen_width, height / screen_height));
}

// The factor a new window opens with: PC98_SCALE when set (`wanted` > 0), otherwise the largest
// that fits the desktop's usable area, at most 3.
constexpr int initial(int wanted, int desktop_width, int desktop_height)
{
    return wanted > 0 ? wanted : std::min(3, fit(desktop_width, desktop_height));
}

// The screen's place in a drawable of `width` x `height` pixels, black bars around it. A
// drawable smaller than the screen shows it at factor 1 from the top-left corner.
constexpr machine::Rect place(int width, int height)
{
    const int f = fit(width, height);
    const int x = std::max(0, (width - screen_width * f) / 2);
    const int y = std::max(0, (height - screen_height * f) / 2);
    return {x, y, x + screen_width * f, y + screen_height * f};
}

} // namespace letterbox
