// The settings as the tests see them: asked of the parser itself.
#include "tests/support/settings.h"

#include "host/process/settings.h"

namespace testing_support {

std::vector<std::string> setting_names()
{
    static std::vector<std::string> names;
    if (names.empty()) {
        host::Settings s;
        std::string error;
        host::parse_settings(
            [](const char* name) -> const char* {
                names.emplace_back(name);
                return nullptr;
            },
            s, error);
    }
    return names;
}

} // namespace testing_support
