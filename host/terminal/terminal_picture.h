// Encoding the picture for a terminal: its layout for the room there is, and the screen as
// sixel, kitty graphics, iTerm2 inline images or symbols with the text screen's characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/backend.h"
#include "host/process/settings.h"
#include "host/terminal/terminal_query.h"
#include "machine/compose.h"
#include "machine/machine.h"

namespace host {

// Where the picture goes and how large: a whole factor (1 to 3) where 640 x 400 times it
// fits above the console's two lines and a line for the shell; else reduced to the largest
// size that fits, keeping the screen's shape. Kitty's data is the screen's own pixels
// (times the factor) and the terminal scales a reduced one; sixel and iTerm2 get the pixels
// of `width` x `height` from `reduce`. Symbols take `cols` x `rows` cells; with room for
// the whole text screen (80 x 25 cells and the two lines) one cell is one text cell.
struct PictureLayout {
    Terminal mode = Terminal::text;
    int factor = 1; // 0: reduced
    int width = 640;
    int height = 400;
    int cols = 0; // cells the picture covers
    int rows = 0;
    bool text_cells = false; // symbols: a cell for each of the text screen's cells
    bool operator==(const PictureLayout&) const = default;
};

// The layout for `mode` in a terminal of `size` (its cell size guessed as 8 x 16 where it
// is not known). Pure.
PictureLayout lay_out_picture(Terminal mode, const TerminalSize& size);

// The screen as one palette index a pixel (compose::indexed_frame) and the indices' colours
// (compose::index_colours), as every encoder takes it.
// `changed` holds every pixel that changed since the last picture was encoded.
struct IndexedScreen {
    std::vector<std::uint8_t> index = std::vector<std::uint8_t>(compose::frame_pixels);
    palette::Rgb colours[compose::max_colours] = {};
    machine::Rect changed = gvram::whole;
};
// Composes the part `changed` of the screen into `s` (the rest is kept from before).
void index_screen(const machine::Machine& m, const machine::Rect& changed, IndexedScreen& s);

// The screen reduced (or enlarged by a whole factor) to `width` x `height` pixels: each
// pixel stands for a block of the screen's pixels and shows the first of them, row by row,
// whose colour is not black, or black where all are. Thin lines stay whole, in the
// machine's colours, and nothing is dithered.
std::vector<std::uint8_t> reduce(const IndexedScreen& s, int width, int height);

// The encoders of one terminal. `encode` gives the whole picture; for kitty, after the first,
// only the rectangle that changed is sent, as an edit of the picture shown.
class PictureEncoder {
public:
    explicit PictureEncoder(const PictureLayout& layout);
    ~PictureEncoder();
    PictureEncoder(const PictureEncoder&) = delete;
    PictureEncoder& operator=(const PictureEncoder&) = delete;

    // The picture of `s` (and, for symbols, the text of `m`'s text screen and of the graphics
    // text it shows) as the terminal gets it; empty when an encoder is missing.
    std::string encode(const IndexedScreen& s, const machine::Machine* m);
    // The next picture is a new one (the area was made anew): nothing is sent as an edit.
    void forget()
    {
        shown_.clear();
    }
    // Graphics text drawn by the program (DrawnText's bytes, each piece ended by
    // '\n'), for the symbols' characters: found on the graphics screen where it was drawn.
    void note_drawn(const machine::Machine& m, const DrawnText& t);

    const PictureLayout& layout() const
    {
        return layout_;
    }

private:
    std::string sixel(const std::vector<std::uint8_t>& pixels, const palette::Rgb* colours);
    std::string kitty(const IndexedScreen& s);
    std::string iterm(const std::vector<std::uint8_t>& pixels, const palette::Rgb* colours);
    std::string symbols(const IndexedScreen& s, const machine::Machine* m);

    PictureLayout layout_;
    std::vector<std::uint8_t> shown_; // kitty: the pixels the terminal has
    bool truecolor_ = false;
    const struct TerminalCodecs* codecs_ = nullptr;
    struct SymbolsCanvas* canvas_ = nullptr;
    // Graphics text found on the graphics screen: where, in which colour, and its bytes.
    struct Drawn {
        int x = 0;
        int y = 0;
        std::uint8_t colour = 0;
        std::string sjis;
    };
    std::vector<Drawn> drawn_;
};

// Standard base64 with padding, in one line.
std::string base64(const std::uint8_t* data, std::size_t n);

} // namespace host
