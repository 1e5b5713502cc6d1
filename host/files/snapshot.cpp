// PC98_SNAPSHOT's file: the screen made into a PNG's rows and written.
#include "host/files/snapshot.h"

#include <cstdint>

#include "host/files/output_file.h"
#include "host/files/png.h"
#include "machine/compose.h"
#include "machine/gvram.h"

namespace host {

bool write_snapshot(const machine::Machine& m, const std::string& path, std::string& error)
{
    static std::uint8_t rows[compose::packed_bytes];
    palette::Rgb colours[compose::max_colours];
    const compose::Packed p = compose::packed_frame(m, rows, colours);
    return write_png_rows(path, rows, p.depth, colours, p.count, gvram::width, gvram::height, error,
                          Replace::exchange);
}

} // namespace host
