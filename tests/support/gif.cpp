// The GIF reader of the tests: giflib's decoder and a player's compositing.
#include "tests/support/gif.h"

#include <gif_lib.h>

#include <cstring>

namespace testing_support {

// Decodes a GIF file with giflib and replays it on one RGB canvas, keeping a copy of the whole
// canvas after each frame. A failure at any step returns early with `error` set and `ok` still
// false, so a caller looks at `ok` before trusting the frames. Delays are summed from the frames
// as stored.
long Gif::total_cs() const
{
    long total = 0;
    for (const GifFrame& f : frames) {
        total += f.delay_cs;
    }
    return total;
}

Gif read_gif(const std::string& path)
{
    Gif g;
    int err = 0;
    GifFileType* f = DGifOpenFileName(path.c_str(), &err);
    if (f == nullptr) {
        g.error = GifErrorString(err);
        return g;
    }
    if (DGifSlurp(f) != GIF_OK) {
        g.error = GifErrorString(f->Error);
        DGifCloseFile(f, &err);
        return g;
    }
    g.width = f->SWidth;
    g.height = f->SHeight;
    const ColorMapObject* global = f->SColorMap;
    g.colours = global != nullptr ? global->ColorCount : 0;
    // The canvas starts black and carries over from frame to frame, so pixels a frame leaves out
    // keep their earlier colour.
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(g.width) * g.height * 3, 0);
    for (int i = 0; i < f->ImageCount; ++i) {
        const SavedImage& im = f->SavedImages[i];
        for (int e = 0; e < im.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = im.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
                g.loops = true;
            }
        }
        // These defaults stand for a frame without a graphics control block, where giflib's lookup
        // fails and leaves `gcb` as it was.
        GraphicsControlBlock gcb;
        gcb.DelayTime = 0;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(f, i, &gcb);
        const GifImageDesc& d = im.ImageDesc;
        // A frame's own colour table wins over the global one.
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : global;
        if (map == nullptr || d.Left + d.Width > g.width || d.Top + d.Height > g.height) {
            g.error = "frame " + std::to_string(i) + " has no colours or lies off the screen";
            DGifCloseFile(f, &err);
            return g;
        }
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int c = im.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
                if (c == gcb.TransparentColor) {
                    continue;
                }
                if (c >= map->ColorCount) {
                    g.error = "frame " + std::to_string(i) + " has an index past its colours";
                    DGifCloseFile(f, &err);
                    return g;
                }
                // Frame coordinates are shifted to the screen: on a width of 640, x 3 and y 1 in a
                // frame at left 10, top 2 give (3 * 640 + 13) * 3 = 5799.
                std::uint8_t* p = picture.data() +
                                  (static_cast<std::size_t>(d.Top + y) * g.width + d.Left + x) * 3;
                p[0] = map->Colors[c].Red;
                p[1] = map->Colors[c].Green;
                p[2] = map->Colors[c].Blue;
            }
        }
        g.frames.push_back({picture, gcb.DelayTime, d.Left, d.Top, d.Width, d.Height});
    }
    DGifCloseFile(f, &err);
    g.ok = true;
    return g;
}

} // namespace testing_support
