// Reads an animated GIF back with giflib, frame by frame as a player shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct GifFrame {
    std::vector<std::uint8_t> rgb;  // the whole picture after this frame, 3 bytes a pixel
    int delay_cs = 0;               // how long it is shown, in hundredths of a second
    int x = 0, y = 0, w = 0, h = 0; // the rectangle the frame holds
};

struct Gif {
    bool ok = false;   // it decoded
    std::string error; // why not
    int width = 0;
    int height = 0;
    int colours = 0;    // entries in the global colour table
    bool loops = false; // it has the looping extension
    std::vector<GifFrame> frames;
    long total_cs() const;
};

// Decodes `path`; frames are drawn over the ones before (disposal "do not dispose" or none),
// transparent pixels left as they were.
Gif read_gif(const std::string& path);

} // namespace testing_support
