// PNG files of the composed screen: written atomically, and read back (by tests and tools).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/files/output_file.h"
#include "machine/palette.h"

namespace host {

// Writes a PNG of 8-bit RGB pixels with a pHYs chunk for square pixels: a palette image (colour
// type 3, 4 bits a pixel when 16 colours suffice, else 8) when they have at most 256 colours,
// RGB otherwise; it reads back as exactly these pixels. The file appears whole or not at all
// (host/files/output_file.h: a link's target is replaced, a device or a pipe written directly, a
// FIFO without a reader skipped). False, with "cannot write 'PATH': REASON" in `error`, when
// it cannot be written; no temporary file is left then.
bool write_png(const std::string& path, const std::uint8_t* rgb, int width, int height,
               std::string& error);

// The same into a new file whose name is the first free one of `pattern` (a printf pattern
// taking a number from 1 to 9999, like "edamaru-%04d.png") once the file is complete, never
// replacing a file (host/files/output_file.h, `open_numbered`); `name` gets the name taken.
bool write_png_numbered(const std::string& pattern, const std::uint8_t* rgb, int width, int height,
                        std::string& name, std::string& error);

// The same for a palette image whose rows are laid out already (compose::packed_frame):
// `height` rows, each of a filter byte 0 and `depth`-bit indices (1, 2, 4 or 8), the first
// pixel in a byte's high bits. `replace` as host/files/output_file.h says.
bool write_png_rows(const std::string& path, const std::uint8_t* rows, int depth,
                    const palette::Rgb* colours, int count, int width, int height,
                    std::string& error, Replace replace);

// The PNG file of `width` x `height` palette indices into `count` (at most 256) `colours`, in
// memory, as write_png would write it; empty when it cannot be made. For the terminal's
// pictures.
std::string png_of_indices(const std::uint8_t* index, int width, int height,
                           const palette::Rgb* colours, int count);

// Reads a PNG of any kind as 8-bit RGB (alpha dropped); false when it cannot. In the
// edamaru_png_read library (host/files/png_read.cpp), for tests and tools.
bool read_png(const std::string& path, std::vector<std::uint8_t>& rgb, int& width, int& height);

} // namespace host
