// A module of another shape, for the loader's tests: the entries of the program's three modules
// by name, each handing out a table that is not theirs (no stamp, other functions), as a module
// of another program or of an older build would.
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

extern "C" [[gnu::visibility("default")]] const void* edamaru_gif_functions()
{
    return &other;
}

extern "C" [[gnu::visibility("default")]] const void* edamaru_terminal_codecs()
{
    return &other;
}

extern "C" [[gnu::visibility("default")]] const void* edamaru_window_module()
{
    return &other;
}
