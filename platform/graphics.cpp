// The graphics layer: the BGI calls on the machine's graphics screen.
#include "platform/graphics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/font.h"
#include "machine/sjis.h"
#include "platform/runtime.h"
#include "platform/trace.h"
#include "platform/wait.h"

const BgiDriver PC98_driver_far[1] = {{"PC98"}};

namespace {

machine::Machine& m = platform::runtime.machine;
platform::Runtime::Graphics& state = platform::runtime.graphics;
platform::Drawing& drawing_part = platform::runtime.drawing;

using platform::graphics_calls::drawing_call;

// Fills the screen with colour 0 unless it is so already: nothing drawn since the last fill
// or since the machine was new (no line counted, no text). The order prompt clears the screen
// right after graphics start-up has.
void clear_screen()
{
    if (!state.blank || state.blank_mark != drawing_part.lines_until_service) {
        gvram::fill(m.graphics, 0);
    }
    state.blank = true;
    state.blank_mark = drawing_part.lines_until_service;
}

void draw_glyph(int x, int y, const font::Glyph& g, std::uint8_t colour)
{
    font::blit(g, x, y, gvram::whole,
               [colour](int px, int py) { gvram::put(m.graphics, px, py, colour); });
}

} // namespace

namespace platform::graphics_calls {

void not_initialised()
{
    platform::runtime.backend->flush_mirror(m);
    std::fprintf(stderr, "BGI Error: Graphics not initialized (use 'initgraph')\n");
    platform::end_program(255);
}

// Called only with a trace. The numbers stay ints: their test and their table lookups are
// shorter so.
void trace_setcolor(int colour)
{
    platform::runtime.trace->words_literal("setcolor", colour);
}

void trace_line(int x1, int y1, int x2, int y2)
{
    platform::runtime.trace->words_literal("line", x1, y1, x2, y2);
}

} // namespace platform::graphics_calls

int registerfarbgidriver(const BgiDriver* driver)
{
    platform::service(); // a one-time call: a STOP press is taken here at once
    platform::trace_call("registerfarbgidriver");
    state.registered = driver == PC98_driver_far;
    return state.registered ? 1 : -4;
}

namespace {

// Graphics start-up after its first look at the host: the display asked for and, when there
// is one, both screens made ready.
void start_graphics(int* graphdriver, int* graphmode)
{
    std::string why;
    if (!state.registered) {
        // Only the built-in driver exists; a driver file is never looked for.
        *graphdriver = -3;
        return;
    }
    if (!platform::runtime.backend->open_display(why)) {
        std::fprintf(stderr, "edamaru: no display: %s\n", why.c_str());
        *graphdriver = -2;
        return;
    }
    *graphdriver = 1;
    *graphmode = 0;
    drawing_part.ready = true;
    drawing_part.colour = 15 & palette::plane_mask(m.mode);
    clear_screen();
    m.graphics.display_on = true;
    state.cursor_before = m.text.cursor_visible;
    state.fkey_row_before = m.text.fkey_row_visible;
    m.text.cursor_visible = false;
    m.text.fkey_row_visible = false;
    tvram::clear(m.text);
    machine::touch_all(m); // the display on, the cursor and the function-key row hidden
}

} // namespace

void initgraph(int* graphdriver, int* graphmode, const char*)
{
    platform::service(); // a one-time call: a STOP press is taken here at once
    platform::trace_call("initgraph");
    start_graphics(graphdriver, graphmode);
    // Opening the display takes a while (a window, a terminal's answers): a STOP the host
    // reported meanwhile is taken before the program goes on, not at its next prompt.
    platform::take_interrupts();
}

void clearviewport()
{
    drawing_call(0);
    platform::trace_call("clearviewport");
    clear_screen();
}

void outtextxy(int x, int y, const char* text)
{
    drawing_call(0);
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    const std::size_t n = std::strlen(text);
    if (platform::runtime.trace != nullptr) {
        const std::string word = "outtextxy " + std::to_string(x) + " " + std::to_string(y);
        platform::trace_bytes(word.c_str(), p, n);
    }
    state.blank = false;
    long gx = x;
    for (std::size_t i = 0; i < n;) {
        const sjis::Char c = sjis::decode(p + i, n - i);
        const font::Glyph g = !c.valid ? font::placeholder_half()
                              : c.wide ? font::wide(c.code)
                                       : font::half(static_cast<std::uint8_t>(c.code));
        if (gx >= 0 && gx + g.width <= gvram::width && y >= 0 && y + 16 <= gvram::height) {
            draw_glyph(static_cast<int>(gx), y, g, drawing_part.colour);
        }
        gx += g.width;
        i += c.length;
    }
    host::note_drawn_text(platform::runtime.backend->feed.drawn_text, p, n);
}

void closegraph()
{
    platform::service(); // a one-time call: a STOP press is taken here at once
    platform::trace_call("closegraph");
    if (!drawing_part.ready) {
        return;
    }
    drawing_part.ready = false;
    m.graphics.display_on = false;
    m.text.cursor_visible = state.cursor_before;
    m.text.fkey_row_visible = state.fkey_row_before;
    machine::touch_all(m);
}
