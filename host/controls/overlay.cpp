// The help overlay: a dimmed box with the host's keys in the machine's 8 x 16 font.
#include "host/controls/overlay.h"

#include <cstring>

#include "machine/font.h"
#include "machine/gvram.h"

namespace overlay {

namespace {

constexpr const char* lines[] = {
    "edamaru: the host's keys (the machine never sees them)",
    "",
    "F1               this help, on or off",
    "F7 / F8          draw slower / faster (half, twice the pace)",
    "F9               pause or go on drawing",
    "F10              flat out, or back to the pace before",
    "F11, Alt+Enter   fullscreen on or off",
    "F12              save the screen as edamaru-NNNN.png",
    "Shift+F12        start or stop recording edamaru-NNNN.gif",
    "Pause, End       the STOP key",
    "Katakana, Menu   kana lock on or off",
};
constexpr int line_count = static_cast<int>(sizeof lines / sizeof lines[0]);
constexpr int margin = 12;

int longest()
{
    std::size_t n = 0;
    for (const char* l : lines) {
        n = std::strlen(l) > n ? std::strlen(l) : n;
    }
    return static_cast<int>(n);
}

void set(std::uint8_t* rgb, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * gvram::width + x) * 3;
    p[0] = r;
    p[1] = g;
    p[2] = b;
}

} // namespace

std::string help_text()
{
    std::string t;
    for (const char* l : lines) {
        t += l;
        t += '\n';
    }
    return t;
}

Rect help_box()
{
    const int w = longest() * 8 + 2 * margin;
    const int h = line_count * 16 + 2 * margin;
    return {(gvram::width - w) / 2, (gvram::height - h) / 2, w, h};
}

void draw_help(std::uint8_t* rgb)
{
    const Rect box = help_box();
    for (int y = box.y; y < box.y + box.h; ++y) {
        for (int x = box.x; x < box.x + box.w; ++x) {
            const bool edge =
                y == box.y || y == box.y + box.h - 1 || x == box.x || x == box.x + box.w - 1;
            if (edge) {
                set(rgb, x, y, 255, 255, 255);
                continue;
            }
            // Dimmed to a quarter, a little blue: the picture still shows through.
            std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * gvram::width + x) * 3;
            set(rgb, x, y, static_cast<std::uint8_t>(p[0] / 4), static_cast<std::uint8_t>(p[1] / 4),
                static_cast<std::uint8_t>(p[2] / 4 + 48));
        }
    }
    for (int i = 0; i < line_count; ++i) {
        const int y0 = box.y + margin + i * 16;
        int x0 = box.x + margin;
        for (const char* c = lines[i]; *c != '\0'; ++c, x0 += 8) {
            const font::Glyph g = font::half(static_cast<std::uint8_t>(*c));
            for (int r = 0; r < 16; ++r) {
                for (int b = 0; b < 8; ++b) {
                    if (g.rows[r] & (0x8000u >> b)) {
                        set(rgb, x0 + b, y0 + r, 255, 255, 255);
                    }
                }
            }
        }
    }
}

} // namespace overlay
