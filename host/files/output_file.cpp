// Whole-file replacement that follows links, and writes that wait for slow readers in poll.
#include "host/files/output_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/process/signals.h"

namespace host {

int write_all(int fd, const void* data, std::size_t n, Patience patience)
{
    const char* p = static_cast<const char*>(data);
    bool bounded = patience == Patience::bounded;
    while (n > 0) {
        // A signal already noted (its wake-up taken, or about to be) is looked at at once;
        // otherwise the signals are looked at every quarter second too, whoever empties the
        // wake-up pipe.
        int timeout = bounded ? stall_ms : 250;
        if (!bounded && signal_noted()) {
            timeout = 0;
        }
        struct pollfd fds[2] = {{fd, POLLOUT, 0}, {bounded ? -1 : signal_fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) {
            return errno;
        }
        if (ready > 0 && fds[0].revents != 0) {
            // Ready: a pipe takes PIPE_BUF bytes without blocking. A terminal may still block;
            // a signal then interrupts the write (the handlers do not restart calls).
            const ssize_t w = ::write(fd, p, std::min<std::size_t>(n, PIPE_BUF));
            if (w < 0 && errno != EINTR && errno != EAGAIN) {
                return errno;
            }
            if (w > 0) {
                p += w;
                n -= static_cast<std::size_t>(w);
            }
            continue;
        }
        if (bounded) {
            if (ready == 0) {
                return ETIMEDOUT;
            }
            continue;
        }
        if (!signal_noted()) {
            if (ready > 0) {
                forget_stale_wakeups();
            }
            continue;
        }
        if (patience == Patience::until_signal) {
            return ECANCELED;
        }
        bounded = true;
    }
    return 0;
}

int write_regular(int fd, const void* data, std::size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return w < 0 ? errno : EIO;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

void fail_writes_past_size_limit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

// Where a name lies and what it is called there: "a/b/c" is "a/b" and "c", "c" is "." and
// "c", "/c" is "/" and "c".
void split(const std::string& path, std::string& dir, std::string& base)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir.assign(1, '.');
        base = path;
    } else {
        dir.assign(path, 0, slash == 0 ? 1 : slash);
        base.assign(path, slash + 1);
    }
}

// The name a chain of symbolic links ends at: each link's target, taken relative to the
// link's own directory when it is relative. The name itself when it is not a link. False,
// with errno set, when the chain is too long or a link cannot be read.
bool follow_links(const std::string& path, std::string& out)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = p;
            return true;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), target, sizeof target);
        if (n < 0) {
            return false;
        }
        if (static_cast<std::size_t>(n) >= sizeof target) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string t(target, static_cast<std::size_t>(n));
        std::string dir;
        std::string base;
        split(p, dir, base);
        p = t[0] == '/' || p.find('/') == std::string::npos ? t : dir + "/" + t;
    }
    errno = ELOOP;
    return false;
}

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

bool same_regular_file(const std::string& a, const std::string& b)
{
    struct stat sa;
    struct stat sb;
    const bool a_exists = ::stat(a.c_str(), &sa) == 0;
    const bool b_exists = ::stat(b.c_str(), &sb) == 0;
    if (a_exists && b_exists) {
        return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    if (a_exists || b_exists) {
        return false;
    }
    // Neither exists yet: the same name in the same directory, once the links are followed.
    std::string fa;
    std::string fb;
    if (!follow_links(a, fa) || !follow_links(b, fb)) {
        return false;
    }
    std::string da;
    std::string ba;
    std::string db;
    std::string bb;
    split(fa, da, ba);
    split(fb, db, bb);
    return ba == bb && ::stat(da.c_str(), &sa) == 0 && ::stat(db.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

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
    if (dir_fd_ >= 0) {
        ::close(dir_fd_);
        dir_fd_ = -1;
    }
}

bool OutputFile::fail(int err, const char* reason, std::string& error)
{
    error = "cannot write '" + path_ +
            "': " + (err != 0 || reason == nullptr ? std::strerror(err != 0 ? err : EIO) : reason);
    discard();
    return false;
}

OutputFile::Opened OutputFile::open(const std::string& path, std::string& error, Replace replace)
{
    fail_writes_past_size_limit();
    path_ = path;
    replace_ = replace;
    sink_ = Sink{};
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // A device or a pipe, or a link to one: written as it is (renaming a file over it
        // would replace the device itself). Never waiting in `open`: a FIFO nobody reads
        // has no use for this picture.
        do {
            sink_.fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (sink_.fd < 0 && errno == EINTR);
        if (sink_.fd < 0) {
            if (errno == ENXIO) {
                return Opened::skipped;
            }
            fail(errno, nullptr, error);
            return Opened::failed;
        }
    } else {
        // A regular file, or none yet: the temporary lies beside the file the links end at,
        // made anew and exclusively (nothing planted there is followed), with the
        // permissions the umask gives.
        std::string final_path;
        std::string dir;
        if (!follow_links(path, final_path)) {
            fail(errno, nullptr, error);
            return Opened::failed;
        }
        split(final_path, dir, base_);
        if (base_.empty() || base_ == "." || base_ == "..") {
            fail(EISDIR, nullptr, error);
            return Opened::failed;
        }
        dir_fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd_ < 0) {
            fail(errno, nullptr, error);
            return Opened::failed;
        }
        for (unsigned attempt = 0; sink_.fd < 0 && attempt < 100; ++attempt) {
            const std::string name = temporary_name(attempt);
            sink_.fd = ::openat(dir_fd_, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (sink_.fd >= 0) {
                temp_ = name;
                sink_.regular = true;
            } else if (errno != EEXIST && errno != EINTR) {
                break;
            }
        }
        if (sink_.fd < 0) {
            fail(errno, nullptr, error);
            return Opened::failed;
        }
    }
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
    const bool flushed = std::fflush(stream_) == 0;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (temp_.empty() && (sink_.error == ECANCELED || sink_.error == EPIPE)) {
        discard(); // a pipe's reader kept the program waiting while a signal came, or left
        return true;
    }
    if (sink_.error != 0 || failure != nullptr || !flushed || !closed) {
        return fail(sink_.error, failure, error);
    }
    if (!temp_.empty()) {
        if (!put_in_place()) {
            return fail(errno, nullptr, error);
        }
        temp_.clear();
    }
    discard();
    return true;
}

bool OutputFile::put_in_place()
{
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

} // namespace host
