// The GIF module's interface: the functions of giflib the recorder calls, in the module
// edamaru-gif.so, loaded only when a recording starts, so that other runs map no giflib.
#pragma once

#include <gif_lib.h>

#include <string>

#include "host/process/modules.h"

namespace host {

// The module's one table (host/record/gif_module.cpp); `version` raised with every change.
struct GifFunctions {
    static constexpr std::uint32_t version = 2;
    ModuleStamp stamp;
    decltype(&EGifOpen) open;
    decltype(&EGifSetGifVersion) set_version;
    decltype(&GifMakeMapObject) make_map;
    decltype(&GifFreeMapObject) free_map;
    decltype(&EGifPutScreenDesc) put_screen;
    decltype(&EGifPutExtensionLeader) put_extension_leader;
    decltype(&EGifPutExtensionBlock) put_extension_block;
    decltype(&EGifPutExtensionTrailer) put_extension_trailer;
    decltype(&EGifCloseFile) close;
};

// giflib's functions, from the module (loaded at the first call, then kept) or linked into
// the program itself (the tests); null, with the reason in `why`, when the module cannot be
// loaded. Called by the recorder when a recording starts.
const GifFunctions* gif_functions(std::string& why);

// The module's file, what it is in messages, and its one entry (returning the table).
constexpr Module gif_module = {"edamaru-gif.so", "GIF recording", "edamaru_gif_functions"};

} // namespace host
