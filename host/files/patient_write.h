// Writes that wait for slow readers (pipes, terminals) without going deaf to the signals, and
// whole writes to regular files.
#pragma once

#include <cstddef>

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
// signals' wake-up (host/process/signals.h), so that the program never goes deaf in a write.
// EINTR and EAGAIN are waited through. Returns 0, or why it stopped: the write's own errno,
// ECANCELED when given up for a signal, ETIMEDOUT when the reader took nothing for `stall_ms`.
int write_all(int fd, const void* data, std::size_t n, Patience patience);

// Writes all of `n` bytes to a regular file, which never keeps a writer waiting: at once and
// whole, not in a pipe's pieces, EINTR retried. Returns 0 or the write's errno (EIO for a
// write that took nothing).
int write_regular(int fd, const void* data, std::size_t n);

// Makes a write past the file-size limit (`ulimit -f`) fail with EFBIG, as a full disk fails,
// instead of killing the program with SIGXFSZ. Called by each writer of the program's files.
void fail_writes_past_size_limit();

} // namespace host
