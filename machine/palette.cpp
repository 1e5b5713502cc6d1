// The display's colours in 16- and 8-colour mode.
#include "machine/palette.h"

namespace palette {

namespace {

constexpr std::uint8_t levels16[16][3] = {
    {0, 0, 0},   {0, 0, 12},   {0, 12, 0},  {0, 12, 12},  {12, 0, 0}, {12, 0, 12},
    {12, 12, 0}, {11, 11, 11}, {4, 4, 4},   {8, 8, 15},   {8, 15, 8}, {8, 15, 15},
    {15, 8, 8},  {15, 8, 15},  {15, 15, 8}, {15, 15, 15},
};

// The 8-colour display is digital: each of blue, red and green is on or off.
constexpr std::uint8_t levels8[8][3] = {
    {0, 0, 0},  {0, 0, 15},  {0, 15, 0},  {0, 15, 15},
    {15, 0, 0}, {15, 0, 15}, {15, 15, 0}, {15, 15, 15},
};

} // namespace

Rgb rgb(Mode m, std::uint8_t colour)
{
    const std::uint8_t* l = m == Mode::colours16 ? levels16[colour & 0x0F] : levels8[colour & 0x07];
    return {static_cast<std::uint8_t>(l[0] * 17), static_cast<std::uint8_t>(l[1] * 17),
            static_cast<std::uint8_t>(l[2] * 17)};
}

} // namespace palette
