// A build without the window: every request for one finds no display.
#include "host/backend.h"

namespace host {

std::unique_ptr<Backend> make_window(const Settings&, std::string& why)
{
    why = "this edamaru was built without the window";
    return nullptr;
}

} // namespace host
