// The terminal pictures' encoders as the program sees them: its module, loaded at the first
// need, or the encoders themselves when linked in (tests).
#include "host/modules.h"
#include "host/terminal_codecs.h"

// Defined only where host/terminal_codecs.cpp is linked in; the program has it in its module.
extern "C" [[gnu::weak]] const host::TerminalCodecs* edamaru_terminal_codecs();

namespace host {

const TerminalCodecs* terminal_codecs(std::string& why)
{
    if (edamaru_terminal_codecs != nullptr) {
        return edamaru_terminal_codecs();
    }
    // Loaded once: the module stays for the rest of the run, or its absence is remembered.
    static const TerminalCodecs* codecs = nullptr;
    static std::string failed;
    if (codecs == nullptr && failed.empty()) {
        if (void* module = load_module(terminal_module_name, "terminal picture", failed)) {
            using Entry = const TerminalCodecs*();
            if (auto* entry =
                    reinterpret_cast<Entry*>(module_entry(module, terminal_module_entry))) {
                codecs = entry();
            } else {
                failed = std::string("no terminal picture module: ") + terminal_module_name +
                         " has no " + terminal_module_entry;
            }
        }
    }
    why = failed;
    return codecs;
}

} // namespace host
