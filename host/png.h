// PNG files of the composed screen: written atomically, and read back (by tests and tools).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Writes an 8-bit RGB PNG with a pHYs chunk for square pixels. The file appears whole or not at
// all (host/output_file.h: a link's target is replaced, a device or a pipe written directly,
// a FIFO without a reader skipped). False, with "cannot write 'PATH': REASON" in `error`, when
// it cannot be written; no temporary file is left then.
bool write_png(const std::string& path, const std::uint8_t* rgb, int width, int height,
               std::string& error);

// Reads an 8-bit RGB (or RGBA, alpha dropped) PNG; false when it cannot.
bool read_png(const std::string& path, std::vector<std::uint8_t>& rgb, int& width, int& height);

} // namespace host
