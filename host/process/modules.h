// The program's modules (the window, the terminal's picture encoders): shared objects of its
// own, loaded with dlopen when first needed, from beside the program (the build tree) or from
// where the install puts them.
#pragma once

#include <string>

namespace host {

// Loads the module `name` (RTLD_NOW, RTLD_LOCAL); null, with "no NAME module: REASON" (the
// C library's reason names the file) in `why`, when it cannot be loaded. `what` names it.
void* load_module(const char* name, const char* what, std::string& why);

// The address of `entry` in a loaded module; null when it has none.
void* module_entry(void* module, const char* entry);

// The table of functions a module hands out: the module `name` loaded at the first call and
// its `entry` (a function of no arguments returning the table) called; the table, or the
// reason why there is none, kept for the rest of the run. Null, with the reason in `why`
// ("no WHAT module: ..."), when the module cannot be loaded or has no such entry.
template <typename Table>
const Table* module_table(const char* name, const char* what, const char* entry, std::string& why)
{
    static const Table* table = nullptr;
    static std::string failed;
    if (table == nullptr && failed.empty()) {
        if (void* module = load_module(name, what, failed)) {
            using Entry = const Table*();
            if (auto* f = reinterpret_cast<Entry*>(module_entry(module, entry))) {
                table = f();
            } else {
                failed = std::string("no ") + what + " module: " + name + " has no " + entry;
            }
        }
    }
    why = failed;
    return table;
}

} // namespace host
