// The terminal pictures' encoders over libsixel and libchafa, built as the module
// edamaru-terminal.so (host/terminal/terminal_codecs.h).
#include "host/terminal/terminal_codecs.h"

#include <sixel.h>

#include <chafa.h>

namespace host {

struct SymbolsCanvas {
    ChafaCanvasConfig* config = nullptr;
    ChafaSymbolMap* symbols = nullptr;
    ChafaTermInfo* term = nullptr;
    ChafaCanvas* canvas = nullptr;
};

namespace {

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
        sixel_output_unref(output);
        return {};
    }
    sixel_dither_set_palette(dither, palette);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
    // libsixel takes the pixels as not const; it only reads them.
    if (SIXEL_FAILED(
            sixel_encode(const_cast<std::uint8_t*>(index), width, height, 8, dither, output))) {
        out.clear();
    }
    sixel_dither_unref(dither);
    sixel_output_unref(output);
    return out;
}

SymbolsCanvas* symbols_open(int cols, int rows, bool truecolor, char** environ)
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
    c->term = chafa_term_db_detect(chafa_term_db_get_default(), environ);
    c->canvas = chafa_canvas_new(c->config);
    return c;
}

std::string symbols_print(SymbolsCanvas* c, const std::uint8_t* rgb)
{
    chafa_canvas_draw_all_pixels(c->canvas, CHAFA_PIXEL_RGB8, rgb, 640, 400, 640 * 3);
    GString* g = chafa_canvas_print(c->canvas, c->term);
    std::string out(g->str, g->len);
    g_string_free(g, TRUE);
    return out;
}

void symbols_close(SymbolsCanvas* c)
{
    chafa_canvas_unref(c->canvas);
    chafa_term_info_unref(c->term);
    chafa_symbol_map_unref(c->symbols);
    chafa_canvas_config_unref(c->config);
    delete c;
}

const TerminalCodecs codecs = {stamp_of<TerminalCodecs>(), sixel, symbols_open, symbols_print,
                               symbols_close};

} // namespace

} // namespace host

// The module's entry (and, linked into a test, what `terminal_codecs` finds in-process).
extern "C" [[gnu::visibility("default")]] const host::TerminalCodecs* edamaru_terminal_codecs()
{
    return &host::codecs;
}
