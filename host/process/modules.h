// The program's modules (the window, the terminal's picture encoders, giflib for the recorder):
// shared objects of its own, each one versioned table of functions declared in one header
// (host/window/window_module.h, host/terminal/terminal_codecs.h, host/record/gif_functions.h),
// loaded by this one loader when first needed, from beside the program (the build tree) or from
// where the install puts them, after checks that make a damaged or foreign file harmless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/process/sha256.h"

namespace host {

// What every module's table begins with: whose table it is, its version (raised with every
// change to the table's shape) and its size, so that a table of another shape is refused, not
// called.
struct ModuleStamp {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint64_t size;
    bool operator==(const ModuleStamp&) const = default;
};

constexpr std::uint32_t module_magic = 0x45444d4du; // "EDMM"

// The stamp of `Table`: a struct whose first member is its ModuleStamp and which names its
// `version`. The module puts it in its table; the loader expects it there.
template <typename Table>
constexpr ModuleStamp stamp_of()
{
    return {module_magic, Table::version, sizeof(Table)};
}

// A module's one exported function, as the loader calls it: its table's stamp, the table's
// first member (the table itself, for the module's own header to see it as).
using ModuleEntry = const ModuleStamp*();

template <typename Table>
const Table* table_of(const ModuleStamp* stamp)
{
    return reinterpret_cast<const Table*>(stamp);
}

// A module as its header names it.
struct Module {
    const char* file;  // its file name: "edamaru-gif.so"
    const char* what;  // what it is, in messages: "no WHAT module: ..."
    const char* entry; // its one exported function, a ModuleEntry
};

// What the build recorded of one module's file (generated into the program by
// cmake/module_sums.cmake): its size and SHA-256, as built and as an install strips it.
struct ModuleSum {
    const char* file;
    std::uint64_t size;
    Sha256 sha256;
};

struct ModuleSums {
    const ModuleSum* sums;
    std::size_t count;
};

// The record, in the program (and wherever the build links it); absent elsewhere, and then no
// module is loaded.
[[gnu::weak]] extern const ModuleSums module_sums;

// A module loaded: the handle and descriptor to close it by, and its table (null when it
// failed).
struct LoadedModule {
    void* handle = nullptr;
    int fd = -1;
    const ModuleStamp* table = nullptr;
};

// Loads the module `m` from where the program finds its modules and checks it, before anything
// of it runs: the file opened is read whole (its size first), its size and SHA-256 must be one
// of those `sums` records for its name, and exactly the bytes checked are loaded (a sealed
// copy in memory; the checked descriptor itself where the system allows no such copy to be
// run). Then its entry's table must carry `expected`. On failure a null table, with the one
// reason in `why` ("no WHAT module: ..."), and nothing of the module left loaded.
LoadedModule open_module(const Module& m, const ModuleStamp& expected, std::string& why);

// The same for the file `path`, against the records `sums` (the tests' own).
LoadedModule open_module_file(const std::string& path, const Module& m, const ModuleStamp& expected,
                              const ModuleSums& sums, std::string& why);

// Unloads a module whose table is no longer used.
void close_module(const LoadedModule& m);

// The table of functions a module hands out: the module loaded and checked at the first call,
// the table, or the reason why there is none, kept for the rest of the run. Null, with the
// reason in `why` ("no WHAT module: ..."), when there is none.
template <typename Table>
const Table* module_table(const Module& m, std::string& why)
{
    static const Table* table = nullptr;
    static std::string failed;
    if (table == nullptr && failed.empty()) {
        table = table_of<Table>(open_module(m, stamp_of<Table>(), failed).table);
    }
    why = failed;
    return table;
}

} // namespace host
