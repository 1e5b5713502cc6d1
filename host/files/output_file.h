// The files the program writes whole or not at all: a new file put in place of the old one.
#pragma once

#include <cstdio>
#include <string>

#include "host/files/file_identity.h"
#include "host/files/patient_write.h"

namespace host {

// How a regular file already at the name is replaced by the new one; either way a reader of
// the name finds the old file or the new one whole, never a part, and a failed write leaves
// the old file.
enum class Replace {
    // Renamed over it. ext4 then starts writing the new file out at once (its guard for
    // programs that do not sync: the new content survives a power loss soon after), which
    // the rename waits for. For the files written once and kept: screenshots, recordings.
    rename,
    // Exchanged with it (renameat2's RENAME_EXCHANGE), then the old one removed: no such
    // wait, but a power loss soon after may leave the name an empty file, as a new file's
    // may be. Where the file system cannot exchange, and when there is no old file, renamed.
    // For the snapshot, written anew at every wait.
    exchange,
};

// A file written whole or not at all. A regular file (or a new one) is written beside its
// final place as a temporary file without a name (O_TMPFILE), so that a process killed
// meanwhile leaves nothing behind, and given the name at the end; where the file system
// cannot make one, under a short temporary name of its own. A file replaced keeps its owner
// and permissions (the write is refused when its owner cannot be kept); a new one gets the
// permissions the umask gives. A symbolic link is followed, so its target is replaced and
// the link stays, except a link that another user made in a shared directory (see
// `resolve`), which is refused. A device or a pipe (or a link to one) is written as it is,
// without blocking: a FIFO with no reader, or a reader that keeps the program waiting while
// a signal is noted, skips this file.
class OutputFile {
public:
    enum class Opened { ok, skipped, failed };

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // removes the temporary file of a write never committed

    // Opens `path` for writing. `failed` with "cannot write 'PATH': REASON" in `error` (PATH
    // as `shown` quotes it).
    Opened open(const std::string& path, std::string& error, Replace replace = Replace::rename);

    // Opens a new file in the directory of `pattern` (a printf pattern taking a number from 1
    // to 9999, like "dir/edamaru-%04d.gif") whose name is the first free one of the pattern
    // when the file is complete: `commit` takes it, never replacing a file, so that no other
    // program's file is taken and a write that never ends takes no number. `failed` as `open`.
    Opened open_numbered(const std::string& pattern, std::string& error);

    // Where the content goes; valid between `open` and `commit`.
    std::FILE* stream() const
    {
        return stream_;
    }

    // Ends the write: flushes, closes and, for a replaced file, puts it in place as `open`
    // was told.
    // `failure`: the writer of the content could not finish, for this reason (used when no
    // write failed). False, with "cannot write 'PATH': REASON" in `error`, when the file could
    // not be written whole; the temporary file is gone then. True also when a pipe's write
    // was skipped (see above).
    bool commit(const char* failure, std::string& error);

    // The name the file was given by a committed `open_numbered` (the pattern's directory
    // and the number taken).
    const std::string& name() const
    {
        return path_;
    }

    // The stream's end: the descriptor its writes go to, and the first failure met.
    struct Sink {
        int fd = -1;
        Patience patience = Patience::until_signal;
        int error = 0;
        bool regular = false; // the temporary file: no reader to wait for
    };

private:
    Opened open_regular(const std::string& final_path, bool keep_old, std::string& error);
    Opened open_stream(std::string& error);
    bool fail(int err, const char* reason, std::string& error);
    bool link_temporary(const char* name); // the unnamed temporary at `name`; errno set
    bool name_temporary();                 // any temporary at a name of its own in `dir_fd_`
    bool put_in_place();                   // the temporary to the final name; errno set
    bool take_number();                    // the temporary to the pattern's first free name
    void discard();

    std::string path_;     // as the user gave it, for messages; the name taken when numbered
    std::string temp_;     // the temporary's name in `dir_fd_`; empty when it has none
    std::string base_;     // the final name in `dir_fd_`; the pattern's own when numbered
    std::string pattern_;  // the pattern as given, when numbered
    bool unnamed_ = false; // the temporary is O_TMPFILE's, to be linked in at the end
    Replace replace_ = Replace::rename;
    int dir_fd_ = -1;
    Sink sink_;
    std::FILE* stream_ = nullptr;
};

} // namespace host
