// PNG writing and reading with libpng.
#include "host/png.h"

#include "host/output_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// libpng's errors and warnings go to us, not to standard error: an error's text becomes the
// reason in our one line (when no write failed first), a warning is dropped.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message)
{
    if (auto* why = static_cast<std::string*>(png_get_error_ptr(png)); why != nullptr) {
        *why = message;
    }
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

bool write_file(std::FILE* f, const std::uint8_t* rgb, int width, int height, std::string& why)
{
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, on_png_error, on_png_warning);
    if (png == nullptr) {
        why = std::strerror(ENOMEM);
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
    OutputFile out;
    const OutputFile::Opened opened = out.open(path, error);
    if (opened != OutputFile::Opened::ok) {
        return opened == OutputFile::Opened::skipped;
    }
    std::string why;
    const bool ok = write_file(out.stream(), rgb, width, height, why);
    return out.commit(ok ? nullptr : why.c_str(), error);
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
