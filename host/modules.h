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

} // namespace host
