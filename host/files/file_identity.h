// Which file a name means: its links followed (only those that may be trusted), and whether
// two names, or a name and a standard stream, are one file.
#pragma once

#include <string>

namespace host {

// Where a name lies and what it is called there: "a/b/c" is "a/b" and "c", "c" is "." and
// "c", "/c" is "/" and "c".
void split_path(const std::string& path, std::string& dir, std::string& base);

// A name with its symbolic links followed, as the kernel would follow them, one by one.
struct Resolved {
    // The name without links before its last part (the directory the file lies in, or
    // would be made in), and the last part no link either, unless it could not be read
    // (a link of /proc to a pipe, say).
    std::string path;
    // The name as given was a link itself (its last part), or led through one.
    bool through_link = false;
    // Set with a false return: a link was met in a directory that every user may write to
    // and that keeps its names to their owners (sticky, as /tmp), made by a user other than
    // us and the directory's owner: another user may have put it there to lead our writes
    // onto a file of ours. Not followed, whatever the kernel's fs.protected_symlinks says.
    bool untrusted = false;
};

// The reason given for a link not followed (`Resolved::untrusted`).
extern const char* const untrusted_link;

// Follows the links of `path` (at most 40), each taken relative to the directory it lies in
// when it is relative. A name that does not exist (yet) ends the walk: the rest is kept as
// it is. False, with errno set or `untrusted`, when a link cannot be read, the chain is too
// long, or a link is not to be trusted.
bool resolve(const std::string& path, Resolved& out);

// True when `a` and `b` name the same regular file (or, neither existing yet, the file that
// writing either would make), however they are spelt: links followed, then compared by
// device and inode. Devices and pipes are never the same file: writing both is harmless.
bool same_regular_file(const std::string& a, const std::string& b);

// The standard stream (0, 1 or 2) that is the regular file `path` names, by device and inode;
// -1 when none is (a device, a terminal, a pipe or /dev/null never is). Writing the file
// would destroy what the stream reads or has written.
int standard_stream_of(const std::string& path);

} // namespace host
