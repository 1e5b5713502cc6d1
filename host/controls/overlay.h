// The host's overlays, the window's and the page's: the help (the host's keys) and the note of
// a saved file, drawn by the host over a copy of the composed picture, never into the
// machine's screens.
#pragma once

#include <cstdint>
#include <string>

#include "machine/rect.h"

namespace overlay {

// The help's text, its lines ended by '\n', as the overlay shows it: the page's help button
// shows the same.
std::string help_text();

// Where the help lies on the 640 x 400 picture: a box in the middle.
machine::Rect help_box();

// Draws the help over `rgb` (640 x 400, 3 bytes a pixel, as `compose::frame` fills it): the
// picture inside the box dimmed, a border, and one line per host key in the font ROM's
// glyphs. Only pixels inside `help_box()` change. Called by the window and the page on their
// own copy of the frame, never on the machine's screens.
void draw_help(std::uint8_t* rgb);

// How long a note is shown, and the most characters its line holds.
constexpr int note_ms = 2500;
constexpr int note_columns = 74;

// Where a note of one line of `text` (ASCII; cut at the picture's width) lies on the picture:
// a box along the bottom edge, as wide as its text.
machine::Rect note_box(const std::string& text);

// Draws the note over `rgb` as `draw_help` draws the help: the picture inside `note_box`
// dimmed, a border, the text. Only pixels inside the box change. Called by the window (and the
// page) for a few seconds after a file was saved, to say where it went.
void draw_note(std::uint8_t* rgb, const std::string& text);

} // namespace overlay
