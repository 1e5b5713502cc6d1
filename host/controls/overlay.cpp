// The host's overlays, the help and the note of a saved file: dimmed boxes of text in the
// machine's 8 x 16 font over a copy of the picture.
#include "host/controls/overlay.h"

#include <algorithm>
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

// A box over the picture: inside dimmed to a quarter, a little blue (the picture still shows
// through), a white border, and `count` lines of white text from `margin` pixels in.
void draw_box(std::uint8_t* rgb, const machine::Rect& box, int margin, const char* const* text,
              int count)
{
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            const bool edge = y == box.y0 || y == box.y1 - 1 || x == box.x0 || x == box.x1 - 1;
            if (edge) {
                set(rgb, x, y, 255, 255, 255);
                continue;
            }
            std::uint8_t* p = rgb + (static_cast<std::size_t>(y) * gvram::width + x) * 3;
            set(rgb, x, y, static_cast<std::uint8_t>(p[0] / 4), static_cast<std::uint8_t>(p[1] / 4),
                static_cast<std::uint8_t>(p[2] / 4 + 48));
        }
    }
    const auto white = [rgb](int x, int y) { set(rgb, x, y, 255, 255, 255); };
    for (int i = 0; i < count; ++i) {
        const int y = box.y0 + margin + i * 16;
        int x = box.x0 + margin;
        for (const char* c = text[i]; *c != '\0'; ++c, x += 8) {
            font::blit(font::half(static_cast<std::uint8_t>(*c)), x, y, box, white);
        }
    }
}

// A note's margin; its line fits the picture with room to spare.
constexpr int note_margin = 6;
static_assert(8 + note_columns * 8 + 2 * note_margin <= gvram::width - 8);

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

machine::Rect help_box()
{
    const int w = longest() * 8 + 2 * margin;
    const int h = line_count * 16 + 2 * margin;
    const int x = (gvram::width - w) / 2;
    const int y = (gvram::height - h) / 2;
    return {x, y, x + w, y + h};
}

void draw_help(std::uint8_t* rgb)
{
    draw_box(rgb, help_box(), margin, lines, line_count);
}

machine::Rect note_box(const std::string& text)
{
    const int n = static_cast<int>(std::min<std::size_t>(text.size(), note_columns));
    const int w = n * 8 + 2 * note_margin;
    const int h = 16 + 2 * note_margin;
    return {8, gvram::height - 8 - h, 8 + w, gvram::height - 8};
}

void draw_note(std::uint8_t* rgb, const std::string& text)
{
    const std::string line = text.substr(0, note_columns);
    const char* one[] = {line.c_str()};
    draw_box(rgb, note_box(text), note_margin, one, 1);
}

} // namespace overlay
