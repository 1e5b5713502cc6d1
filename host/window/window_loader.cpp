// The window backend as the program sees it: the window module loaded at the moment a window
// is to be opened, from beside the program or from where the install puts it.
#include "host/backend.h"
#include "host/process/modules.h"
#include "host/process/signals.h"
#include "host/window/display_probe.h"
#include "host/window/window_module.h"

namespace host {

std::unique_ptr<Backend> make_window(const Settings& s, std::string& why)
{
    // As the window itself does first: the signals are the machine's from here on.
    catch_signals();
    if (!desktop_may_be_there(why)) {
        return nullptr;
    }
    const LoadedModule module = open_module(window_module, stamp_of<WindowModule>(), why);
    if (module.table == nullptr) {
        return nullptr;
    }
    Backend* window = table_of<WindowModule>(module.table)->open(&s, &why);
    if (window == nullptr) {
        // No window after all: the module and SDL's libraries go again, and the run goes on
        // as one that never asked for them.
        close_module(module);
        return nullptr;
    }
    // The module stays for the rest of the run: the backend's code is in it.
    return std::unique_ptr<Backend>(window);
}

} // namespace host
