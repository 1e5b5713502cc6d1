// The terminal module's interface: the terminal pictures' encoders that need libraries of
// their own (libsixel, libchafa and GLib behind it), in the module edamaru-terminal.so, loaded
// only when a terminal is to show pictures, so that other runs map none of them.
#pragma once

#include <cstdint>
#include <string>

#include "host/process/modules.h"

namespace host {

// A canvas of libchafa's, made for one size and colour mode.
struct SymbolsCanvas;

struct SymbolCell {
    char32_t symbol = U' ';
    std::uint32_t fg = 0;
    std::uint32_t bg = 0;
};

// The module's one table (host/terminal/terminal_codecs.cpp); `version` raised with every
// change.
struct TerminalCodecs {
    static constexpr std::uint32_t version = 1;
    ModuleStamp stamp;
    // The sixel of `width` x `height` palette indices over `colours` (2 to 256) entries of
    // `palette` (RGB): every pixel keeps its entry, nothing dithered. Empty when it fails.
    std::string (*sixel)(const std::uint8_t* index, int width, int height, std::uint8_t* palette,
                         int colours);
    // Block, space and braille symbols in `cols` x `rows` cells, in 24-bit colour or the
    // 256-colour palette, undithered.
    SymbolsCanvas* (*symbols_open)(int cols, int rows, bool truecolor);
    // The 640 x 400 RGB picture in symbols: for each cell, row by row, its character (0 for
    // the right half of a wide one) and its two colours, packed RGB in 24-bit colour or an
    // index of the 256-colour palette.
    void (*symbols_cells)(SymbolsCanvas* canvas, const std::uint8_t* rgb, SymbolCell* cells);
    void (*symbols_close)(SymbolsCanvas* canvas);
};

// The encoders, from the module (loaded at the first call) or linked into the program itself
// (the tests); null, with the reason in `why`, when the module cannot be loaded.
const TerminalCodecs* terminal_codecs(std::string& why);

// The module's file, what it is in messages, and its one entry (returning the table).
constexpr Module terminal_module = {"edamaru-terminal.so", "terminal picture",
                                    "edamaru_terminal_codecs"};

} // namespace host
