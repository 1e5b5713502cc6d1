// The BGI-style graphics layer with its built-in PC-98 display driver.
#pragma once

// A display driver linked into the program, so that start-up needs no driver file.
struct BgiDriver {
    const char* name;
};

// The PC-98 driver. The program registers it before start-up.
extern const BgiDriver PC98_driver_far[1];

// Called by the program before `initgraph`; later start-ups find the driver without a file.
// Returns the driver's number (here always 1); the program does not look at it.
int registerfarbgidriver(const BgiDriver* driver);

// Detects the display (`*graphdriver` 0) and starts graphics with the registered driver:
// graphics screen cleared to colour 0, text screen erased, text cursor and function-key row
// hidden until `closegraph`, whole-screen viewport, drawing colour 15. Fills in
// `*graphdriver` and `*graphmode`. Without a registered driver, or when the host has no
// display, start-up fails and the first drawing call ends the program with status 255.
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);

// Fills the viewport (the whole screen) with colour 0. Called by the order prompt.
void clearviewport();

// Sets the colour of later lines and texts. Any number is safe: it is taken modulo 16, or
// modulo 8 on an 8-colour display. Inline (below).
inline void setcolor(int colour);

// A one-pixel line in the drawing colour, both end points set, clipped to the screen. The
// coordinates are the machine's 16-bit ints; any value is safe. Inline (below).
inline void line(int x1, int y1, int x2, int y2);

// Shift-JIS text with its top-left corner at (x, y) in the drawing colour, background pixels
// untouched: single bytes 8 x 16, two-byte characters 16 x 16. A glyph not wholly on the
// screen is skipped.
void outtextxy(int x, int y, const char* text);

// Switches the graphics display off; the text screen stays as it is, the cursor and the
// function-key row come back as they were before `initgraph`.
void closegraph();

// The inline bodies of `setcolor` and `line`.
#include "platform/graphics_inline.h"
