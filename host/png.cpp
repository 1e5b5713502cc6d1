// PNG writing and reading with libpng.
#include "host/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

bool write_file(std::FILE* f, const std::uint8_t* rgb, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Square pixels: the same number of pixels per metre across and down (72 dpi).
    png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rgb + static_cast<std::size_t>(y) * width * 3);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool write_png(const std::string& path, const std::uint8_t* rgb, int width, int height,
               std::string& error)
{
    // A device or a pipe (/dev/full, /dev/stdout, a FIFO) is written as it is: renaming a
    // file over it would replace the device itself, and nothing of it could be torn anyway.
    struct stat st;
    const bool special = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    // The temporary file gets a name of its own that nobody can have planted (a link there
    // would be followed): made anew, exclusively, with the permissions the umask gives.
    std::string tmp = special ? path : path + ".tmp.XXXXXX";
    bool created = false;
    const auto fail = [&](int err) {
        error = "cannot write '" + path + "': " + std::strerror(err != 0 ? err : EIO);
        if (created) {
            std::remove(tmp.c_str());
        }
        return false;
    };
    errno = 0;
    std::FILE* f = nullptr;
    if (special) {
        f = std::fopen(tmp.c_str(), "wb");
    } else if (const int fd = ::mkstemp(tmp.data()); fd >= 0) {
        created = true;
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        f = ::fdopen(fd, "wb");
        if (f == nullptr) {
            ::close(fd);
        }
    }
    if (f == nullptr) {
        return fail(errno);
    }
    const bool ok = write_file(f, rgb, width, height);
    const bool flushed = std::fflush(f) == 0;
    const int write_errno = errno;
    if (std::fclose(f) != 0 || !ok || !flushed) {
        return fail(write_errno != 0 ? write_errno : errno);
    }
    if (!special && std::rename(tmp.c_str(), path.c_str()) != 0) {
        return fail(errno);
    }
    return true;
}

bool read_png(const std::string& path, std::vector<std::uint8_t>& rgb, int& width, int& height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

} // namespace host
