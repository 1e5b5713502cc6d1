// The display's colours: what each colour number looks like in 16- and 8-colour mode.
#pragma once

#include <cstdint>

namespace palette {

struct Rgb {
    std::uint8_t r, g, b;
};

enum class Mode { colours16, colours8 };

// The mask applied to a colour number when it is stored: 16-colour mode keeps four planes,
// 8-colour mode three, so there 8 draws black and 9 to 15 repeat 1 to 7.
constexpr std::uint8_t plane_mask(Mode m)
{
    return m == Mode::colours16 ? 0x0F : 0x07;
}

// 8-bit RGB of a stored colour number (0 to 15), from the display's 0-15 levels times 17.
Rgb rgb(Mode m, std::uint8_t colour);

} // namespace palette
