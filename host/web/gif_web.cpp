// giflib's functions for the page's recorder: linked into the WebAssembly, there being no
// modules to load in a browser (the native program loads them from edamaru-gif.so).
#include "host/record/gif_functions.h"

extern "C" const host::GifFunctions* edamaru_gif_functions();

namespace host {

const GifFunctions* gif_functions(std::string&)
{
    return edamaru_gif_functions();
}

} // namespace host
