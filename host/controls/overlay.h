// The help of the window and the page: the host's keys, drawn by the host over a copy of the
// composed picture.
#pragma once

#include <cstdint>
#include <string>

namespace overlay {

struct Rect {
    int x, y, w, h;
};

// The help's text, its lines ended by '\n', as the overlay shows it: the page's help button
// shows the same.
std::string help_text();

// Where the help lies on the 640 x 400 picture: a box in the middle.
Rect help_box();

// Draws the help over `rgb` (640 x 400, 3 bytes a pixel, as `compose::frame` fills it): the
// picture inside the box dimmed, a border, and one line per host key in the font ROM's
// glyphs. Only pixels inside `help_box()` change. Called by the window and the page on their
// own copy of the frame, never on the machine's screens.
void draw_help(std::uint8_t* rgb);

} // namespace overlay
