// Fuzz target: the settings parser with any PC98_* values.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/process/settings.h"

namespace {

// The environment of one input: NAME=VALUE entries, each ended by a NUL.
std::vector<std::string> entries;

const char* lookup(const char* name)
{
    const std::size_t len = std::strlen(name);
    const char* found = nullptr;
    for (const std::string& e : entries) {
        if (e.size() > len && e.compare(0, len, name) == 0 && e[len] == '=') {
            found = e.c_str() + len + 1; // the last one wins, as with setenv
        }
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t n)
{
    entries.clear();
    const std::string all(reinterpret_cast<const char*>(data), n);
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find('\0', at), all.size());
        entries.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    host::Settings s;
    std::string error;
    if (host::parse_settings(lookup, s, error)) {
        if (!error.empty()) {
            std::abort();
        }
    } else if (error.rfind("edamaru: PC98_", 0) != 0) {
        std::abort(); // a refusal always names its variable
    }
    return 0;
}
