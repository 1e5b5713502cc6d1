// Names to files: links followed one by one with the shared-directory rule, and files compared
// by device and inode.
#include "host/files/file_identity.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

const char* const untrusted_link =
    "it leads through a link that another user made in a directory all may write to";

void split_path(const std::string& path, std::string& dir, std::string& base)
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

namespace {

// The parts of a name between its slashes, empty ones left out.
void push_parts(const std::string& path, std::deque<std::string>& parts, bool front)
{
    std::deque<std::string> found;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > at) {
            found.emplace_back(path, at, slash - at);
        }
        at = slash + 1;
    }
    parts.insert(front ? parts.begin() : parts.end(), found.begin(), found.end());
}

std::string joined(const std::string& dir, const std::string& part)
{
    std::string out = dir;
    if (!out.empty() && out.back() != '/') {
        out += '/';
    }
    out += part;
    return out;
}

// The kernel's protected-symlinks rule: in a sticky directory that all may write to, a link
// is followed only when it is the follower's own or the directory owner's.
bool trusted(const struct stat& link, const std::string& dir)
{
    struct stat d;
    if (::stat(dir.empty() ? "." : dir.c_str(), &d) != 0) {
        return false;
    }
    const bool shared = (d.st_mode & S_ISVTX) != 0 && (d.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == d.st_uid;
}

} // namespace

bool resolve(const std::string& path, Resolved& out)
{
    out = Resolved{};
    std::deque<std::string> parts;
    push_parts(path, parts, false);
    std::string done = !path.empty() && path[0] == '/' ? "/" : "";
    int hops = 0;
    while (!parts.empty()) {
        std::string next = joined(done, parts.front());
        parts.pop_front();
        struct stat st;
        if (::lstat(next.c_str(), &st) != 0) {
            // Not there (yet), or not to be looked into: the rest as it is, for the caller's
            // own open to make or to fail on.
            done = std::move(next);
            for (const std::string& p : parts) {
                done = joined(done, p);
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            done = std::move(next);
            continue;
        }
        if (++hops > 40) {
            errno = ELOOP;
            return false;
        }
        if (!trusted(st, done)) {
            out.untrusted = true;
            errno = EACCES;
            return false;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(next.c_str(), target, sizeof target);
        if (n < 0) {
            return false;
        }
        if (static_cast<std::size_t>(n) >= sizeof target || n == 0) {
            errno = n == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        out.through_link = true;
        const std::string t(target, static_cast<std::size_t>(n));
        if (t[0] == '/') {
            done.assign(1, '/');
        }
        push_parts(t, parts, true);
    }
    if (done.empty()) {
        done.assign(1, '.');
    }
    // "dir/" stays a name of a directory, which no file can replace.
    if (!path.empty() && path.back() == '/' && done.back() != '/') {
        done += '/';
    }
    out.path = std::move(done);
    return true;
}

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
    Resolved ra;
    Resolved rb;
    if (!resolve(a, ra) || !resolve(b, rb)) {
        return false;
    }
    std::string da;
    std::string ba;
    std::string db;
    std::string bb;
    split_path(ra.path, da, ba);
    split_path(rb.path, db, bb);
    return ba == bb && ::stat(da.c_str(), &sa) == 0 && ::stat(db.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int standard_stream_of(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        struct stat s;
        if (::fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_dev == st.st_dev &&
            s.st_ino == st.st_ino) {
            return fd;
        }
    }
    return -1;
}

} // namespace host
