// Build-time maker of the program's icons: crops the tree out of a snapshot and scales it.
//
// Usage: icongen SNAPSHOT.png SIZE OUT.png
//   SNAPSHOT: the 640 x 400 screen the program saved (PC98_SNAPSHOT) with a tree drawn;
//   SIZE: the icon's width and height in pixels (16 to 1024);
//   OUT: an 8-bit RGBA PNG, the tree centred on the machine's black, corners rounded.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The first text row (16 pixel lines) holds the prompt and the question, not the tree.
constexpr int text_row_height = 16;

struct Image {
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const
    {
        return &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
    }
    bool lit(int x, int y) const
    {
        const std::uint8_t* p = at(x, y);
        return p[0] != 0 || p[1] != 0 || p[2] != 0;
    }
};

bool read(const char* path, Image& img)
{
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&pi, path) == 0) {
        std::fprintf(stderr, "icongen: cannot read %s: %s\n", path, pi.message);
        return false;
    }
    pi.format = PNG_FORMAT_RGB;
    img.w = static_cast<int>(pi.width);
    img.h = static_cast<int>(pi.height);
    img.rgb.resize(PNG_IMAGE_SIZE(pi));
    if (png_image_finish_read(&pi, nullptr, img.rgb.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "icongen: cannot read %s: %s\n", path, pi.message);
        return false;
    }
    return true;
}

bool write(const char* path, int size, const std::vector<std::uint8_t>& rgba)
{
    png_image pi;
    std::memset(&pi, 0, sizeof pi);
    pi.version = PNG_IMAGE_VERSION;
    pi.width = static_cast<png_uint_32>(size);
    pi.height = static_cast<png_uint_32>(size);
    pi.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&pi, path, 0, rgba.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "icongen: cannot write %s: %s\n", path, pi.message);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: icongen SNAPSHOT.png SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "icongen: size %s is not from 16 to 1024\n", argv[2]);
        return 2;
    }
    Image img;
    if (!read(argv[1], img)) {
        return 1;
    }
    // The tree's bounding box, below the text row.
    int x0 = img.w;
    int y0 = img.h;
    int x1 = -1;
    int y1 = -1;
    for (int y = text_row_height; y < img.h; ++y) {
        for (int x = 0; x < img.w; ++x) {
            if (img.lit(x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        std::fprintf(stderr, "icongen: %s shows no tree\n", argv[1]);
        return 1;
    }
    // A square around it with a margin of a twentieth, the tree centred.
    const double side = std::max(x1 - x0 + 1, y1 - y0 + 1) * 1.1;
    const double left = (x0 + x1 + 1) / 2.0 - side / 2;
    const double top = (y0 + y1 + 1) / 2.0 - side / 2;
    const double step = side / size;
    // Each icon pixel: the mean colour of the lines it covers, as bright as their share of it
    // allows with a gain, so that one-pixel lines stay seen when much reduced.
    const double gain = std::max(1.0, step / 1.5);
    const double radius = size / 8.0;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    const int samples = 4; // per icon pixel and axis, at least one per screen pixel below
    const int n = std::max(samples, static_cast<int>(std::ceil(step)) * 2);
    for (int v = 0; v < size; ++v) {
        for (int u = 0; u < size; ++u) {
            double sum[3] = {0, 0, 0};
            int lit = 0;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    const int x = static_cast<int>(std::floor(left + (u + (i + 0.5) / n) * step));
                    const int y = static_cast<int>(std::floor(top + (v + (j + 0.5) / n) * step));
                    if (x < 0 || y < text_row_height || x >= img.w || y >= img.h ||
                        !img.lit(x, y)) {
                        continue;
                    }
                    const std::uint8_t* p = img.at(x, y);
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += p[c];
                    }
                    ++lit;
                }
            }
            std::uint8_t* q = &rgba[(static_cast<std::size_t>(v) * size + u) * 4];
            const double share = std::min(1.0, gain * lit / (n * n));
            for (int c = 0; c < 3; ++c) {
                q[c] = lit > 0 ? static_cast<std::uint8_t>(std::lround(sum[c] / lit * share)) : 0;
            }
            // Rounded corners: outside a quarter circle of `radius` at each corner is clear.
            const double cx = std::clamp(u + 0.5, radius, size - radius);
            const double cy = std::clamp(v + 0.5, radius, size - radius);
            const double d = std::hypot(u + 0.5 - cx, v + 0.5 - cy) - radius;
            q[3] = static_cast<std::uint8_t>(std::lround(255 * std::clamp(0.5 - d, 0.0, 1.0)));
        }
    }
    return write(argv[3], size, rgba) ? 0 : 1;
}
