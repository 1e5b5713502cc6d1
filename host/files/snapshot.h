// PC98_SNAPSHOT: the composed screen as a PNG, written anew at every wait.
#pragma once

#include <string>

#include "machine/machine.h"

namespace host {

// Writes the screen of `m` to `path` as a palette PNG, made straight into the PNG's rows
// (compose::packed_frame). The file is exchanged with the last snapshot rather than renamed
// over it (host/files/output_file.h), as it is written anew at every wait. False, with "cannot
// write 'PATH': REASON" in `error`, when it cannot be written. Called by the headless and the
// window backends; not reentrant (the rows are one buffer of the program's).
bool write_snapshot(const machine::Machine& m, const std::string& path, std::string& error);

} // namespace host
