// giflib's functions as the recorder sees them: its module, loaded at the first recording, or
// the functions themselves when linked in (tests).
#include "host/record/gif_functions.h"
#include "host/process/modules.h"

// Defined only where host/record/gif_module.cpp is linked in; the program has it in its module.
extern "C" [[gnu::weak]] const host::ModuleStamp* edamaru_gif_functions();

namespace host {

const GifFunctions* gif_functions(std::string& why)
{
    if (edamaru_gif_functions != nullptr) {
        return table_of<GifFunctions>(edamaru_gif_functions());
    }
    return module_table<GifFunctions>(gif_module, why);
}

} // namespace host
