// Whole-file replacement: the new file written aside, unnamed where it can be, and put in
// place of the old one (through the links that may be followed) at the end.
#include "host/files/output_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/text/shown.h"

namespace host {

namespace {

// A temporary name that fits in any directory, whatever the final name's length.
std::string temporary_name(unsigned attempt)
{
    static const char hex[] = "0123456789abcdef";
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long v = static_cast<unsigned long>(now.tv_nsec) ^
                      (static_cast<unsigned long>(::getpid()) << 20) ^ (attempt * 2654435761UL);
    std::string name = ".edamaru-";
    for (int i = 0; i < 8; ++i) {
        name += hex[v & 15];
        v >>= 4;
    }
    return name + ".tmp";
}

ssize_t sink_write(void* cookie, const char* buf, std::size_t n)
{
    auto* sink = static_cast<OutputFile::Sink*>(cookie);
    if (sink->error == 0) {
        sink->error = sink->regular ? write_regular(sink->fd, buf, n)
                                    : write_all(sink->fd, buf, n, sink->patience);
    }
    // A short count is the stream's error; the reason stays in the sink.
    return sink->error == 0 ? static_cast<ssize_t>(n) : 0;
}

int sink_close(void* cookie)
{
    auto* sink = static_cast<OutputFile::Sink*>(cookie);
    if (sink->fd >= 0 && ::close(sink->fd) != 0 && sink->error == 0 && errno != EINTR) {
        sink->error = errno;
    }
    sink->fd = -1;
    return sink->error == 0 ? 0 : EOF;
}

} // namespace

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard()
{
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    } else if (sink_.fd >= 0) {
        ::close(sink_.fd);
        sink_.fd = -1;
    }
    if (!temp_.empty()) {
        ::unlinkat(dir_fd_, temp_.c_str(), 0);
        temp_.clear();
    }
    unnamed_ = false;
    if (dir_fd_ >= 0) {
        ::close(dir_fd_);
        dir_fd_ = -1;
    }
}

bool OutputFile::fail(int err, const char* reason, std::string& error)
{
    error = "cannot write '" + shown(path_) +
            "': " + (err != 0 || reason == nullptr ? std::strerror(err != 0 ? err : EIO) : reason);
    discard();
    return false;
}

OutputFile::Opened OutputFile::open(const std::string& path, std::string& error, Replace replace)
{
    fail_writes_past_size_limit();
    discard();
    path_ = path;
    pattern_.clear();
    replace_ = replace;
    sink_ = Sink{};
    Resolved resolved;
    if (!resolve(path, resolved)) {
        fail(resolved.untrusted ? 0 : errno, resolved.untrusted ? untrusted_link : nullptr, error);
        return Opened::failed;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device or a pipe, or a link to one: written as it is (renaming a file over it
        // would replace the device itself). Never waiting in `open`: a FIFO nobody reads
        // has no use for this picture. A link put at a name that was none is not followed.
        const int nofollow = resolved.through_link ? 0 : O_NOFOLLOW;
        do {
            sink_.fd =
                ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | nofollow);
        } while (sink_.fd < 0 && errno == EINTR);
        if (sink_.fd < 0) {
            if (errno == ENXIO) {
                return Opened::skipped;
            }
            fail(errno, nullptr, error);
            return Opened::failed;
        }
        return open_stream(error);
    }
    return open_regular(resolved.path, true, error);
}

OutputFile::Opened OutputFile::open_numbered(const std::string& pattern, std::string& error)
{
    fail_writes_past_size_limit();
    discard();
    path_ = pattern;
    pattern_ = pattern;
    replace_ = Replace::rename;
    sink_ = Sink{};
    Resolved resolved;
    std::string dir;
    std::string base;
    split_path(pattern, dir, base);
    // The directory's links are followed as any name's; the pattern's own part is no name.
    if (!resolve(dir + "/", resolved)) {
        fail(resolved.untrusted ? 0 : errno, resolved.untrusted ? untrusted_link : nullptr, error);
        return Opened::failed;
    }
    return open_regular(resolved.path + base, false, error);
}

// A regular file, or none yet: the temporary lies beside the file the links end at (in the
// directory they lead to, none of whose parts is a link), unnamed, or else made anew and
// exclusively under a name of its own (nothing planted there is followed), with the
// permissions the umask gives, or the old file's owner and permissions when `keep_old`.
OutputFile::Opened OutputFile::open_regular(const std::string& final_path, bool keep_old,
                                            std::string& error)
{
    std::string dir;
    split_path(final_path, dir, base_);
    if (base_.empty() || base_ == "." || base_ == "..") {
        fail(EISDIR, nullptr, error);
        return Opened::failed;
    }
    dir_fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd_ < 0) {
        fail(errno, nullptr, error);
        return Opened::failed;
    }
#ifdef O_TMPFILE
    do {
        sink_.fd = ::openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    } while (sink_.fd < 0 && errno == EINTR);
    unnamed_ = sink_.fd >= 0;
#endif
    for (unsigned attempt = 0; sink_.fd < 0 && attempt < 100; ++attempt) {
        const std::string name = temporary_name(attempt);
        sink_.fd = ::openat(dir_fd_, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (sink_.fd >= 0) {
            temp_ = name;
        } else if (errno != EEXIST && errno != EINTR) {
            break;
        }
    }
    if (sink_.fd < 0) {
        fail(errno, nullptr, error);
        return Opened::failed;
    }
    sink_.regular = true;
    struct stat old;
    struct stat made;
    if (keep_old && ::fstatat(dir_fd_, base_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode) && ::fstat(sink_.fd, &made) == 0) {
        // The file replaced keeps its owner (root writing another user's file, say), or is
        // not replaced; and its permissions, which may be narrower than the umask's. A group
        // that cannot be kept gets none of the group's permissions.
        mode_t mode = old.st_mode & 0777;
        if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(sink_.fd, old.st_uid, old.st_gid) != 0) {
            if (made.st_uid != old.st_uid) {
                fail(0, "it is another user's, and a new file could not keep its owner", error);
                return Opened::failed;
            }
            mode &= ~static_cast<mode_t>(070);
        }
        if (::fchmod(sink_.fd, mode) != 0) {
            fail(errno, nullptr, error);
            return Opened::failed;
        }
    }
    return open_stream(error);
}

OutputFile::Opened OutputFile::open_stream(std::string& error)
{
    static const cookie_io_functions_t functions = {nullptr, sink_write, nullptr, sink_close};
    stream_ = ::fopencookie(&sink_, "w", functions);
    if (stream_ == nullptr) {
        fail(errno, nullptr, error);
        return Opened::failed;
    }
    return Opened::ok;
}

bool OutputFile::commit(const char* failure, std::string& error)
{
    // The unnamed temporary is linked in through its descriptor, which must stay open.
    const int keep = unnamed_ ? ::dup(sink_.fd) : -1;
    const bool flushed = std::fflush(stream_) == 0;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    sink_.fd = keep;
    const bool regular = sink_.regular;
    if (!regular && (sink_.error == ECANCELED || sink_.error == EPIPE)) {
        discard(); // a pipe's reader kept the program waiting while a signal came, or left
        return true;
    }
    if (sink_.error != 0 || failure != nullptr || !flushed || !closed || (unnamed_ && keep < 0)) {
        return fail(sink_.error, failure, error);
    }
    if (regular && !(pattern_.empty() ? put_in_place() : take_number())) {
        return fail(errno, nullptr, error);
    }
    temp_.clear();
    discard();
    return true;
}

bool OutputFile::link_temporary(const char* name)
{
    // Through /proc, as any user may; AT_EMPTY_PATH wants a privilege, and is the fallback
    // where /proc is not there.
    const std::string self = "/proc/self/fd/" + std::to_string(sink_.fd);
    if (::linkat(AT_FDCWD, self.c_str(), dir_fd_, name, AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    const int err = errno;
    if (err == ENOENT && ::linkat(sink_.fd, "", dir_fd_, name, AT_EMPTY_PATH) == 0) {
        return true;
    }
    errno = err;
    return false;
}

bool OutputFile::name_temporary()
{
    if (!unnamed_) {
        return true;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_name(attempt);
        if (link_temporary(name.c_str())) {
            temp_ = name;
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool OutputFile::put_in_place()
{
    // A new name takes the unnamed file at once, and only while it is free; an old file is
    // replaced by renaming, for which the temporary is given a name of its own a moment.
    if (unnamed_ && link_temporary(base_.c_str())) {
        unnamed_ = false;
        return true;
    }
    if (!name_temporary()) {
        return false;
    }
    const char* temp = temp_.c_str();
    const char* base = base_.c_str();
#ifdef RENAME_EXCHANGE
    // The exchange fails where there is no old file, or where the file system cannot exchange
    // (ENOENT, EINVAL): the rename below does it then.
    if (replace_ == Replace::exchange &&
        ::renameat2(dir_fd_, temp, dir_fd_, base, RENAME_EXCHANGE) == 0) {
        // The old file has the temporary's name now, and goes. Should something that cannot
        // be removed so have been put at the name meanwhile (a directory), it gets its name
        // back, and the rename fails for it as it would have.
        if (::unlinkat(dir_fd_, temp, 0) == 0) {
            return true;
        }
        const int err = errno;
        if (::renameat2(dir_fd_, temp, dir_fd_, base, RENAME_EXCHANGE) != 0) {
            errno = err;
            return false;
        }
    }
#endif
    return ::renameat(dir_fd_, temp, dir_fd_, base) == 0;
}

bool OutputFile::take_number()
{
    std::string dir;
    std::string ignored;
    split_path(pattern_, dir, ignored);
    const std::string shown_dir = pattern_.find('/') == std::string::npos ? "" : dir + "/";
    for (int n = 1; n <= 9999; ++n) {
        char name[256];
        std::snprintf(name, sizeof name, base_.c_str(), n);
        bool taken = false;
        if (unnamed_) {
            taken = link_temporary(name);
        } else {
            // A second name for the temporary where the file system has links, else the
            // temporary renamed to it, in either way only while the name is free.
            taken = ::linkat(dir_fd_, temp_.c_str(), dir_fd_, name, 0) == 0;
            if (taken) {
                ::unlinkat(dir_fd_, temp_.c_str(), 0);
                temp_.clear();
            }
#ifdef RENAME_NOREPLACE
            if (!taken && errno != EEXIST) {
                taken = ::renameat2(dir_fd_, temp_.c_str(), dir_fd_, name, RENAME_NOREPLACE) == 0;
                if (taken) {
                    temp_.clear();
                }
            }
#endif
            if (!taken && errno != EEXIST) {
                // Neither: the name taken empty, exclusively, then the temporary over it.
                const int fd =
                    ::openat(dir_fd_, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (fd >= 0) {
                    ::close(fd);
                    taken = ::renameat(dir_fd_, temp_.c_str(), dir_fd_, name) == 0;
                    if (!taken) {
                        const int err = errno;
                        ::unlinkat(dir_fd_, name, 0);
                        errno = err;
                        return false;
                    }
                    temp_.clear();
                }
            }
        }
        if (taken) {
            unnamed_ = false;
            path_ = shown_dir + name;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

} // namespace host
