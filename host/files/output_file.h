// The files and pipes the program writes: whole-file replacement, and writes to slow readers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace host {

// How long a write waits for a reader (a pipe, a terminal) that takes nothing.
enum class Patience {
    // As long as it takes, but a signal noted meanwhile (an end asked for, the STOP key)
    // gives the write up: the program must act on it. For the mirror and the snapshots.
    until_signal,
    // As long as it takes; once a signal is noted, at most `stall_ms` without the reader
    // taking anything. For the trace, which should be complete yet must not hold the end up.
    through_signals,
    // At most `stall_ms` without the reader taking anything. For the last writes at exit.
    bounded,
};

constexpr int stall_ms = 2000;

// Writes all of `n` bytes to `fd`, waiting for a slow reader in `poll` together with the
// signals' wake-up (host/process/signals.h), so that the program never goes deaf in a write. EINTR
// and EAGAIN are waited through. Returns 0, or why it stopped: the write's own errno,
// ECANCELED when given up for a signal, ETIMEDOUT when the reader took nothing for `stall_ms`.
int write_all(int fd, const void* data, std::size_t n, Patience patience);

// Writes all of `n` bytes to a regular file, which never keeps a writer waiting: at once and
// whole, not in a pipe's pieces, EINTR retried. Returns 0 or the write's errno (EIO for a
// write that took nothing).
int write_regular(int fd, const void* data, std::size_t n);

// Makes a write past the file-size limit (`ulimit -f`) fail with EFBIG, as a full disk fails,
// instead of killing the program with SIGXFSZ. Called by each writer of the program's files.
void fail_writes_past_size_limit();

// True when `a` and `b` name the same regular file (or, neither existing yet, the file that
// writing either would make), however they are spelt: links followed, then compared by
// device and inode. Devices and pipes are never the same file: writing both is harmless.
bool same_regular_file(const std::string& a, const std::string& b);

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
// final place under a short temporary name of its own and renamed over it at the end; a
// symbolic link is followed, so its target is replaced and the link stays. A device or a
// pipe (or a link to one) is written as it is, without blocking: a FIFO with no reader, or a
// reader that keeps the program waiting while a signal is noted, skips this file.
class OutputFile {
public:
    enum class Opened { ok, skipped, failed };

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // removes the temporary file of a write never committed

    // Opens `path` for writing. `failed` with "cannot write 'PATH': REASON" in `error`.
    Opened open(const std::string& path, std::string& error, Replace replace = Replace::rename);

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

    // The stream's end: the descriptor its writes go to, and the first failure met.
    struct Sink {
        int fd = -1;
        Patience patience = Patience::until_signal;
        int error = 0;
        bool regular = false; // the temporary file: no reader to wait for
    };

private:
    bool fail(int err, const char* reason, std::string& error);
    bool put_in_place(); // the temporary to the final name; false with errno set
    void discard();

    std::string path_; // as the user gave it, for messages
    std::string temp_; // the temporary's name in `dir_fd_`; empty when written directly
    std::string base_; // the final name in `dir_fd_`
    Replace replace_ = Replace::rename;
    int dir_fd_ = -1;
    Sink sink_;
    std::FILE* stream_ = nullptr;
};

} // namespace host
