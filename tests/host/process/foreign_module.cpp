// A module of another shape, for the loader's tests: the entries of the program's three modules
// by name and type, each handing out a table that is not theirs (no stamp, other functions), as
// a module of another program or of an older build would.
namespace host {
struct ModuleStamp;
} // namespace host

namespace {

int nothing()
{
    return 0;
}

struct Other {
    int (*functions[4])();
};

const Other other = {{nothing, nothing, nothing, nothing}};

} // namespace

extern "C" [[gnu::visibility("default")]] const host::ModuleStamp* edamaru_gif_functions()
{
    return reinterpret_cast<const host::ModuleStamp*>(&other);
}

extern "C" [[gnu::visibility("default")]] const host::ModuleStamp* edamaru_terminal_codecs()
{
    return reinterpret_cast<const host::ModuleStamp*>(&other);
}

extern "C" [[gnu::visibility("default")]] const host::ModuleStamp* edamaru_window_module()
{
    return reinterpret_cast<const host::ModuleStamp*>(&other);
}
