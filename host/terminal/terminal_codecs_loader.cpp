// The terminal pictures' encoders as the program sees them: its module, loaded at the first
// need, or the encoders themselves when linked in (tests).
#include "host/process/modules.h"
#include "host/terminal/terminal_codecs.h"

// Defined only where host/terminal/terminal_codecs.cpp is linked in; the program has it in its
// module.
extern "C" [[gnu::weak]] const host::ModuleStamp* edamaru_terminal_codecs();

namespace host {

const TerminalCodecs* terminal_codecs(std::string& why)
{
    if (edamaru_terminal_codecs != nullptr) {
        return table_of<TerminalCodecs>(edamaru_terminal_codecs());
    }
    return module_table<TerminalCodecs>(terminal_module, why);
}

} // namespace host
