// The module edamaru-gif.so: giflib's functions for the recorder, in one table.
#include "host/record/gif_functions.h"

namespace host {

namespace {

const GifFunctions functions = {
    .stamp = stamp_of<GifFunctions>(),
    .open = EGifOpen,
    .set_version = EGifSetGifVersion,
    .make_map = GifMakeMapObject,
    .free_map = GifFreeMapObject,
    .put_screen = EGifPutScreenDesc,
    .put_extension_leader = EGifPutExtensionLeader,
    .put_extension_block = EGifPutExtensionBlock,
    .put_extension_trailer = EGifPutExtensionTrailer,
    .close = EGifCloseFile,
};

} // namespace

} // namespace host

// The module's entry (and, linked into a test, what `gif_functions` finds in-process).
extern "C" [[gnu::visibility("default")]] const host::ModuleStamp* edamaru_gif_functions()
{
    return &host::functions.stamp;
}
