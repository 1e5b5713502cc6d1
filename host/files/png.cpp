// PNG writing: the images encoded here, compressed with libdeflate (loaded at the first).
#include "host/files/png.h"

#include "host/files/output_file.h"
#include "host/text/shown.h"

#include <dlfcn.h>
#include <libdeflate.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace host {

namespace {

// The functions of libdeflate the files need, from the system's library, loaded when the
// first PNG is written: most runs write none, and a library linked in costs every run the
// time to map and relocate it.
struct Deflate {
    decltype(&libdeflate_alloc_compressor) alloc_compressor = nullptr;
    decltype(&libdeflate_zlib_compress_bound) zlib_compress_bound = nullptr;
    decltype(&libdeflate_zlib_compress) zlib_compress = nullptr;
    decltype(&libdeflate_crc32) crc32 = nullptr;
    // Kept for the whole run: making one costs as much as compressing a screen.
    libdeflate_compressor* compressor = nullptr;
};

Deflate deflate;

// Loads libdeflate once; false, with why in `why`, when it cannot be had (the reason is the
// same at every later call).
bool load_deflate(std::string& why)
{
    static bool tried = false;
    static std::string failure;
    if (!tried) {
        tried = true;
        void* lib = ::dlopen("libdeflate.so.0", RTLD_NOW | RTLD_LOCAL);
        const auto find = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            return fn != nullptr;
        };
        if (lib == nullptr) {
            const char* e = ::dlerror();
            failure = e != nullptr ? e : "libdeflate.so.0 cannot be loaded";
        } else if (!find(deflate.alloc_compressor, "libdeflate_alloc_compressor") ||
                   !find(deflate.zlib_compress_bound, "libdeflate_zlib_compress_bound") ||
                   !find(deflate.zlib_compress, "libdeflate_zlib_compress") ||
                   !find(deflate.crc32, "libdeflate_crc32")) {
            failure = "libdeflate.so.0 lacks a function it should have";
        } else if ((deflate.compressor = deflate.alloc_compressor(1)) == nullptr) {
            failure = "libdeflate has no memory for its compressor";
        }
    }
    why = failure;
    return failure.empty();
}

// What is written: a palette image when the pixels have at most 256 colours, else RGB.
struct Picture {
    const std::uint8_t* rgb = nullptr;   // RGB pixels, or
    const std::uint8_t* index = nullptr; // palette indices into `colours`, or
    const std::uint8_t* rows = nullptr;  // the palette image's rows as written, at `depth`
    int depth = 0;
    const palette::Rgb* colours = nullptr;
    int count = 0;
    int width = 0;
    int height = 0;
};

// Stores a big-endian 32-bit number.
std::uint8_t* put32(std::uint8_t* out, std::uint32_t v)
{
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
    return out + 4;
}

// Ends a chunk whose data, `n` bytes, lies after its length and type at `start`: stores the
// length and the type, and after the data the CRC of type and data.
std::uint8_t* end_chunk(std::uint8_t* start, const char* type, std::size_t n)
{
    put32(start, static_cast<std::uint32_t>(n));
    std::memcpy(start + 4, type, 4);
    return put32(start + 8 + n, deflate.crc32(0, start + 4, n + 4));
}

// Stores one chunk: length, type, data, and the CRC of type and data.
std::uint8_t* put_chunk(std::uint8_t* out, const char* type, const std::uint8_t* data,
                        std::size_t n)
{
    if (n > 0) {
        std::memcpy(out + 8, data, n);
    }
    return end_chunk(out, type, n);
}

// The file of rows already laid out with their filter bytes (`raw`): signature, IHDR, PLTE
// for a palette image, pHYs for square pixels, the compressed rows, IEND.
std::string encoded(int width, int height, int depth, int colour_type, const palette::Rgb* colours,
                    int count, const std::uint8_t* raw, std::size_t raw_size)
{
    libdeflate_compressor* const compressor = deflate.compressor;
    // The chunks before IDAT take at most 8 + 25 + 780 + 21 bytes, IDAT's own and IEND 24.
    const std::size_t bound = deflate.zlib_compress_bound(compressor, raw_size);
    const std::size_t capacity = 1024 + bound;
    std::string file(capacity, '\0');
    auto* const start = reinterpret_cast<std::uint8_t*>(file.data());
    std::uint8_t* out = start;
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::memcpy(out, signature, 8);
    out += 8;
    std::uint8_t ihdr[13];
    put32(ihdr, static_cast<std::uint32_t>(width));
    put32(ihdr + 4, static_cast<std::uint32_t>(height));
    // Bit depth, colour type, deflate, adaptive filtering, no interlace.
    const std::uint8_t rest[5] = {static_cast<std::uint8_t>(depth),
                                  static_cast<std::uint8_t>(colour_type), 0, 0, 0};
    std::memcpy(ihdr + 8, rest, 5);
    out = put_chunk(out, "IHDR", ihdr, sizeof ihdr);
    if (colour_type == 3) {
        std::uint8_t plte[3 * 256];
        for (int i = 0; i < count; ++i) {
            plte[3 * i] = colours[i].r;
            plte[3 * i + 1] = colours[i].g;
            plte[3 * i + 2] = colours[i].b;
        }
        out = put_chunk(out, "PLTE", plte, static_cast<std::size_t>(3 * count));
    }
    // Square pixels: the same number of pixels per metre across and down (72 dpi).
    std::uint8_t phys[9];
    put32(phys, 2835);
    put32(phys + 4, 2835);
    phys[8] = 1; // the unit is the metre
    out = put_chunk(out, "pHYs", phys, sizeof phys);
    // The rows compressed straight into the file's IDAT chunk.
    const std::size_t n = deflate.zlib_compress(compressor, raw, raw_size, out + 8, bound);
    if (n == 0) {
        return {};
    }
    out = end_chunk(out, "IDAT", n);
    out = put_chunk(out, "IEND", nullptr, 0);
    file.resize(static_cast<std::size_t>(out - start));
    return file;
}

bool write_encoded(std::FILE* f, int width, int height, int depth, int colour_type,
                   const palette::Rgb* colours, int count, const std::uint8_t* raw,
                   std::size_t raw_size)
{
    const std::string file =
        encoded(width, height, depth, colour_type, colours, count, raw, raw_size);
    return !file.empty() && std::fwrite(file.data(), 1, file.size(), f) == file.size();
}

// A palette image: 4 bits a pixel when 16 entries suffice, else 8, with pHYs for square
// pixels. The screen is long runs of one colour with thin lines across; measured over the
// saved screens of every order in both colour modes, rows left unfiltered and libdeflate's
// level 1 gave the fastest files (about 1 ms for the order-15 screen, against about 18 ms for
// the RGB file through libpng's default filters and zlib) and every one smaller than the RGB
// file of the same screen.
std::string indexed(const Picture& p)
{
    const int depth = p.count <= 16 ? 4 : 8;
    const std::size_t w = static_cast<std::size_t>(p.width);
    const std::size_t row_bytes = depth == 4 ? (w + 1) / 2 : w;
    const std::size_t raw_size = (row_bytes + 1) * static_cast<std::size_t>(p.height);
    const auto raw = std::make_unique_for_overwrite<std::uint8_t[]>(raw_size);
    std::uint8_t* r = raw.get();
    for (int y = 0; y < p.height; ++y) {
        const std::uint8_t* in = p.index + static_cast<std::size_t>(y) * w;
        *r++ = 0; // filter type None
        if (depth == 8) {
            std::memcpy(r, in, w);
        } else {
            std::size_t x = 0;
            // Eight pixels at a time: every index is below 16, so each pair of bytes
            // becomes one byte of two nibbles, first pixel high.
            for (; x + 8 <= w; x += 8) {
                std::uint64_t v;
                std::memcpy(&v, in + x, 8);
                v = ((v & 0x00FF00FF00FF00FFu) << 4) | ((v >> 8) & 0x00FF00FF00FF00FFu);
                v = (v | v >> 8) & 0x0000FFFF0000FFFFu;
                v = (v | v >> 16) & 0x00000000FFFFFFFFu;
                const auto four = static_cast<std::uint32_t>(v);
                std::memcpy(r + x / 2, &four, 4);
            }
            for (; x + 1 < w; x += 2) {
                r[x / 2] = static_cast<std::uint8_t>(in[x] << 4 | in[x + 1]);
            }
            if (w % 2 == 1) {
                r[w / 2] = static_cast<std::uint8_t>(in[w - 1] << 4);
            }
        }
        r += row_bytes;
    }
    return encoded(p.width, p.height, depth, 3, p.colours, p.count, raw.get(), raw_size);
}

bool write_indexed(std::FILE* f, const Picture& p)
{
    const std::string file = indexed(p);
    return !file.empty() && std::fwrite(file.data(), 1, file.size(), f) == file.size();
}

// The palette of an RGB picture and its pixels' indices; false when it has more than 256
// colours.
bool index_rgb(const std::uint8_t* rgb, std::size_t pixels, std::uint8_t* index,
               palette::Rgb* colours, int& count)
{
    count = 0;
    int last = -1;
    for (std::size_t i = 0; i < pixels; ++i) {
        const palette::Rgb c{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
        const auto is = [&c](const palette::Rgb& e) {
            return e.r == c.r && e.g == c.g && e.b == c.b;
        };
        if (last < 0 || !is(colours[last])) {
            last = 0;
            while (last < count && !is(colours[last])) {
                ++last;
            }
            if (last == count) {
                if (count == 256) {
                    return false;
                }
                colours[count++] = c;
            }
        }
        index[i] = static_cast<std::uint8_t>(last);
    }
    return true;
}

// An RGB image, for a picture with more colours than a palette holds: rows unfiltered.
bool write_rgb(std::FILE* f, const std::uint8_t* rgb, int width, int height)
{
    const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
    const std::size_t raw_size = (row_bytes + 1) * static_cast<std::size_t>(height);
    const auto raw = std::make_unique_for_overwrite<std::uint8_t[]>(raw_size);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* r = raw.get() + static_cast<std::size_t>(y) * (row_bytes + 1);
        r[0] = 0; // filter type None
        std::memcpy(r + 1, rgb + static_cast<std::size_t>(y) * row_bytes, row_bytes);
    }
    return write_encoded(f, width, height, 8, 2, nullptr, 0, raw.get(), raw_size);
}

bool write_file(std::FILE* f, const Picture& p)
{
    if (p.rows != nullptr) {
        const std::size_t row_bytes = (static_cast<std::size_t>(p.width) * p.depth + 7) / 8;
        return write_encoded(f, p.width, p.height, p.depth, 3, p.colours, p.count, p.rows,
                             (row_bytes + 1) * static_cast<std::size_t>(p.height));
    }
    return p.rgb != nullptr ? write_rgb(f, p.rgb, p.width, p.height) : write_indexed(f, p);
}

// The file whole or not at all (host/files/output_file.h); numbered: `path` is the pattern of
// a new file's name, and `name` gets the name taken.
bool write_atomically(const std::string& path, const Picture& picture, std::string& error,
                      Replace replace = Replace::rename, std::string* name = nullptr)
{
    std::string why;
    if (!load_deflate(why)) {
        error = "cannot write '" + shown(path) + "': " + why;
        return false;
    }
    OutputFile out;
    const OutputFile::Opened opened =
        name != nullptr ? out.open_numbered(path, error) : out.open(path, error, replace);
    if (opened != OutputFile::Opened::ok) {
        return opened == OutputFile::Opened::skipped;
    }
    const bool ok = write_file(out.stream(), picture);
    if (!out.commit(ok ? nullptr : "the picture could not be encoded", error)) {
        return false;
    }
    if (name != nullptr) {
        *name = out.name();
    }
    return true;
}

// The pixels as a palette image when they have at most 256 colours, else as RGB; `index`
// and `colours` hold the palette image's parts.
Picture picture_of(const std::uint8_t* rgb, int width, int height, std::vector<std::uint8_t>& index,
                   palette::Rgb* colours)
{
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    index.resize(pixels);
    Picture p;
    p.width = width;
    p.height = height;
    if (index_rgb(rgb, pixels, index.data(), colours, p.count)) {
        p.index = index.data();
        p.colours = colours;
    } else {
        p.rgb = rgb;
    }
    return p;
}

} // namespace

bool write_png(const std::string& path, const std::uint8_t* rgb, int width, int height,
               std::string& error)
{
    std::vector<std::uint8_t> index;
    palette::Rgb colours[256];
    return write_atomically(path, picture_of(rgb, width, height, index, colours), error);
}

bool write_png_numbered(const std::string& pattern, const std::uint8_t* rgb, int width, int height,
                        std::string& name, std::string& error)
{
    std::vector<std::uint8_t> index;
    palette::Rgb colours[256];
    return write_atomically(pattern, picture_of(rgb, width, height, index, colours), error,
                            Replace::rename, &name);
}

std::string png_of_indices(const std::uint8_t* index, int width, int height,
                           const palette::Rgb* colours, int count)
{
    std::string why;
    if (!load_deflate(why)) {
        return {};
    }
    Picture p;
    p.index = index;
    p.colours = colours;
    p.count = count;
    p.width = width;
    p.height = height;
    return indexed(p);
}

bool write_png_rows(const std::string& path, const std::uint8_t* rows, int depth,
                    const palette::Rgb* colours, int count, int width, int height,
                    std::string& error, Replace replace)
{
    Picture p;
    p.rows = rows;
    p.depth = depth;
    p.colours = colours;
    p.count = count;
    p.width = width;
    p.height = height;
    return write_atomically(path, p, error, replace);
}

} // namespace host
