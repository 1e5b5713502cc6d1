// giflib's functions for the page's recorder: linked into the WebAssembly, there being no
// modules to load in a browser (the native program loads them from edamaru-gif.so).
#include "host/record/gif_functions.h"

extern "C" const host::ModuleStamp* edamaru_gif_functions();

namespace host {

const GifFunctions* gif_functions(std::string&)
{
    return host::table_of<host::GifFunctions>(edamaru_gif_functions());
}

} // namespace host
