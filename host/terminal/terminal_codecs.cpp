// The terminal pictures' encoders over libsixel and libchafa, built as the module
// edamaru-terminal.so (host/terminal/terminal_codecs.h).
#include "host/terminal/terminal_codecs.h"

#include <sixel.h>

#include <chafa.h>

namespace host {

// Wraps libsixel and libchafa behind a table of function pointers, so that callers need the
// headers of neither. The sixel encoder stands alone: each call makes its libsixel objects,
// gathers the output in a string and releases them. The symbol functions share a SymbolsCanvas,
// which is opened once, drawn on for each picture and closed at the end. The exported entry gives
// out the table's stamp, from which the loader gets back to the whole table.
struct SymbolsCanvas {
    ChafaCanvasConfig* config = nullptr;
    ChafaSymbolMap* symbols = nullptr;
    ChafaCanvas* canvas = nullptr;
};

namespace {

// libsixel calls this with each piece of output; `priv` is the string that was handed to
// `sixel_output_new`.
int write_to_string(char* data, int size, void* priv)
{
    static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
    return 0;
}

std::string sixel(const std::uint8_t* index, int width, int height, std::uint8_t* palette,
                  int colours)
{
    std::string out;
    sixel_output_t* output = nullptr;
    sixel_dither_t* dither = nullptr;
    if (SIXEL_FAILED(sixel_output_new(&output, write_to_string, &out, nullptr))) {
        return {};
    }
    if (SIXEL_FAILED(sixel_dither_new(&dither, colours, nullptr))) {
        // The output object already exists here, so this early return has to release it.
        sixel_output_unref(output);
        return {};
    }
    sixel_dither_set_palette(dither, palette);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
    // libsixel takes the pixels as not const; it only reads them.
    if (SIXEL_FAILED(
            sixel_encode(const_cast<std::uint8_t*>(index), width, height, 8, dither, output))) {
        // Pieces may have been appended before the failure; clearing them keeps an empty string
        // the sign of failure.
        out.clear();
    }
    sixel_dither_unref(dither);
    sixel_output_unref(output);
    return out;
}

// The caller owns the result and must hand it to `symbols_close`.
SymbolsCanvas* symbols_open(int cols, int rows, bool truecolor)
{
    auto* c = new SymbolsCanvas;
    c->config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(c->config, cols, rows);
    chafa_canvas_config_set_canvas_mode(c->config, truecolor ? CHAFA_CANVAS_MODE_TRUECOLOR
                                                             : CHAFA_CANVAS_MODE_INDEXED_256);
    chafa_canvas_config_set_dither_mode(c->config, CHAFA_DITHER_MODE_NONE);
    c->symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(
        c->symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE |
                                                 CHAFA_SYMBOL_TAG_BRAILLE));
    chafa_canvas_config_set_symbol_map(c->config, c->symbols);
    // The canvas is made from the configuration, so size, colour mode and symbols have to be set
    // before this.
    c->canvas = chafa_canvas_new(c->config);
    return c;
}

void symbols_cells(SymbolsCanvas* c, const std::uint8_t* rgb, SymbolCell* cells)
{
    // Rows are 1920 bytes with no padding, so `rgb` must hold 768000 bytes.
    chafa_canvas_draw_all_pixels(c->canvas, CHAFA_PIXEL_RGB8, rgb, 640, 400, 640 * 3);
    const ChafaCanvasConfig* config = chafa_canvas_peek_config(c->canvas);
    int cols = 0;
    int rows = 0;
    // The size comes from the canvas itself; `cells` must have room for cols * rows entries.
    chafa_canvas_config_get_geometry(config, &cols, &rows);
    const bool truecolor =
        chafa_canvas_config_get_canvas_mode(config) == CHAFA_CANVAS_MODE_TRUECOLOR;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            SymbolCell& cell = cells[y * cols + x];
            cell.symbol = chafa_canvas_get_char_at(c->canvas, x, y);
            int fg = 0;
            int bg = 0;
            if (truecolor) {
                chafa_canvas_get_colors_at(c->canvas, x, y, &fg, &bg);
            } else {
                chafa_canvas_get_raw_colors_at(c->canvas, x, y, &fg, &bg);
            }
            // A negative value means no colour and becomes 0: black in 24-bit colour, entry 0 of
            // the palette otherwise.
            cell.fg = static_cast<std::uint32_t>(fg < 0 ? 0 : fg);
            cell.bg = static_cast<std::uint32_t>(bg < 0 ? 0 : bg);
        }
    }
}

void symbols_close(SymbolsCanvas* c)
{
    chafa_canvas_unref(c->canvas);
    chafa_symbol_map_unref(c->symbols);
    chafa_canvas_config_unref(c->config);
    delete c;
}

// The functions are listed by position, so their order must follow the members of TerminalCodecs.
const TerminalCodecs codecs = {stamp_of<TerminalCodecs>(), sixel, symbols_open, symbols_cells,
                               symbols_close};

} // namespace

} // namespace host

// The module's entry (and, linked into a test, what `terminal_codecs` finds in-process).
extern "C" [[gnu::visibility("default")]] const host::ModuleStamp* edamaru_terminal_codecs()
{
    return &host::codecs.stamp;
}
