// The animated GIF recorder: palette frames of the changed rectangle, written with giflib.
#include "host/recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/compose.h"

namespace host {

namespace {

constexpr int width = gvram::width;
constexpr int height = gvram::height;
constexpr int table_size = 32;                 // the smallest power of two over index_count
constexpr std::uint8_t transparent = 31;       // an index no pixel of the screen has
constexpr std::uint64_t longest_delay = 65535; // centiseconds one GIF frame can last

static_assert(compose::index_count <= transparent);

std::uint64_t centiseconds(std::uint64_t ms)
{
    return (ms + 5) / 10;
}

// Where a recording into `path` finally goes: the end of a chain of symbolic links (so that the
// links stay, and a link to a file not made yet makes it), else `path` itself.
std::string destination(const std::string& path)
{
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(at.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            break; // not a link (or not there): this is the file
        }
        target[n] = '\0';
        const std::size_t slash = at.rfind('/');
        at = target[0] == '/' || slash == std::string::npos ? std::string(target)
                                                            : at.substr(0, slash + 1) + target;
    }
    return at;
}

// The temporary file beside `dest`: a short name of its own in the same directory, so that it
// fits whatever name the user gave, made anew and exclusively (a link planted there is never
// followed), with the permissions the umask gives.
int make_temporary(const std::string& dest, std::string& temp)
{
    const std::size_t slash = dest.rfind('/');
    temp = (slash == std::string::npos ? std::string() : dest.substr(0, slash + 1)) +
           ".edamaru-rec.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd >= 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    return fd;
}

} // namespace

Recorder::Recorder()
    : base_(compose::indexed_bytes), shown_(compose::indexed_bytes),
      scratch_(compose::indexed_bytes), line_(width)
{
}

Recorder::~Recorder()
{
    abandon();
}

bool Recorder::open(const std::string& path, palette::Mode mode, bool replace, std::string& error)
{
    abandon();
    path_ = destination(path);
    replace_ = replace;
    write_errno_ = 0;
    pending_ = false;
    written_any_ = false;
    struct stat st;
    const bool special = ::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    int fd = -1;
    if (special) {
        temp_.clear();
        // Without blocking: a pipe nobody reads is refused at once, not waited for.
        fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    } else {
        fd = make_temporary(path_, temp_);
    }
    if (fd < 0) {
        const bool no_reader = special && S_ISFIFO(st.st_mode) && errno == ENXIO;
        error = "cannot write '" + path +
                "': " + (no_reader ? std::string("nobody reads the pipe") : std::strerror(errno));
        temp_.clear();
        return false;
    }
    int gif_error = 0;
    gif_ = EGifOpenFileHandle(fd, &gif_error);
    if (gif_ == nullptr) {
        ::close(fd);
        write_errno_ = ENOMEM;
        return fail(error);
    }
    EGifSetGifVersion(gif_, true);
    palette::Rgb colours[compose::index_count];
    compose::index_colours(mode, colours);
    GifColorType table[table_size] = {};
    for (int i = 0; i < compose::index_count; ++i) {
        table[i] = {colours[i].r, colours[i].g, colours[i].b};
    }
    ColorMapObject* map = GifMakeMapObject(table_size, table);
    errno = 0;
    bool ok = map != nullptr && EGifPutScreenDesc(gif_, width, height, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    // Loops for ever, as a picture on a page is expected to.
    static const GifByteType netscape[] = "NETSCAPE2.0";
    static const GifByteType loop_forever[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif_, 11, netscape) == GIF_OK &&
         EGifPutExtensionBlock(gif_, 3, loop_forever) == GIF_OK &&
         EGifPutExtensionTrailer(gif_) == GIF_OK;
    if (!ok) {
        write_errno_ = errno;
        return fail(error);
    }
    return true;
}

bool Recorder::frame(const machine::Machine& m, std::uint64_t time_ms, std::string& error)
{
    if (gif_ == nullptr) {
        return true;
    }
    compose::indexed_frame(m, scratch_.data());
    return frame(scratch_.data(), time_ms, error);
}

bool Recorder::frame(const std::uint8_t* indexed, std::uint64_t time_ms, std::string& error)
{
    if (gif_ == nullptr) {
        return true;
    }
    if (pending_ && std::memcmp(indexed, shown_.data(), shown_.size()) == 0) {
        return true; // the pending frame just lasts longer
    }
    if (pending_) {
        const std::uint64_t start = centiseconds(start_ms_);
        const std::uint64_t now = std::max(centiseconds(time_ms), start);
        if ((now - start) * 10 < min_frame_ms) {
            // Too short to be seen: the pending frame shows this picture instead.
            std::memcpy(shown_.data(), indexed, shown_.size());
            return true;
        }
        if (!write_pending(now - start)) {
            return fail(error);
        }
    }
    start_ms_ = pending_ ? std::max(time_ms, start_ms_) : time_ms;
    std::memcpy(shown_.data(), indexed, shown_.size());
    pending_ = true;
    return true;
}

// Writes the last frame and the trailer and closes the file.
bool Recorder::close_file(std::uint64_t time_ms, std::string& error)
{
    if (pending_) {
        const std::uint64_t start = centiseconds(start_ms_);
        const std::uint64_t span = std::max(centiseconds(time_ms), start) - start;
        // A last picture too short to be seen is dropped (the graphics going off at the
        // end), unless it is the only one.
        if ((!written_any_ || span * 10 >= min_frame_ms) && !write_pending(span)) {
            return fail(error);
        }
        pending_ = false;
    }
    int gif_error = 0;
    errno = 0;
    const int closed = EGifCloseFile(gif_, &gif_error);
    gif_ = nullptr;
    if (closed != GIF_OK) {
        write_errno_ = errno;
        return fail(error);
    }
    return true;
}

bool Recorder::finish(std::uint64_t time_ms, std::string& error)
{
    if (gif_ == nullptr) {
        return true;
    }
    if (!close_file(time_ms, error)) {
        return false;
    }
    if (!temp_.empty()) {
        const int moved = replace_ ? std::rename(temp_.c_str(), path_.c_str())
                                   : ::link(temp_.c_str(), path_.c_str());
        if (moved != 0) {
            write_errno_ = errno;
            return fail(error);
        }
        if (!replace_) {
            ::unlink(temp_.c_str());
        }
        temp_.clear();
    }
    return true;
}

bool Recorder::finish_numbered(std::uint64_t time_ms, const char* pattern, std::string& saved,
                               std::string& error)
{
    if (gif_ == nullptr) {
        error = "not recording";
        return false;
    }
    if (temp_.empty()) {
        return finish(time_ms, error); // a device: nothing to name
    }
    if (!close_file(time_ms, error)) {
        return false;
    }
    const std::size_t slash = temp_.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : temp_.substr(0, slash + 1);
    for (int n = 1; n <= 9999; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, n);
        // A link never replaces a file: a name taken meanwhile is just skipped.
        if (::link(temp_.c_str(), (dir + name).c_str()) == 0) {
            ::unlink(temp_.c_str());
            temp_.clear();
            saved = dir + name;
            return true;
        }
        if (errno != EEXIST) {
            write_errno_ = errno;
            path_ = dir + name;
            return fail(error);
        }
    }
    write_errno_ = EEXIST;
    return fail(error);
}

void Recorder::abandon()
{
    if (gif_ != nullptr) {
        int gif_error = 0;
        EGifCloseFile(gif_, &gif_error);
        gif_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    pending_ = false;
}

bool Recorder::fail(std::string& error)
{
    const int err = write_errno_ != 0 ? write_errno_ : EIO;
    error = "cannot write '" + path_ + "': " + std::strerror(err);
    abandon();
    return false;
}

// Writes the pending frame, lasting `delay_cs`: the rectangle where it differs from what the
// frames before left (the whole screen for the first frame).
bool Recorder::write_pending(std::uint64_t delay_cs)
{
    int x0 = 0;
    int y0 = 0;
    int x1 = width - 1;
    int y1 = height - 1;
    if (written_any_) {
        const auto row = [](std::vector<std::uint8_t>& v, int y) {
            return v.data() + static_cast<std::size_t>(y) * width;
        };
        while (y0 < height && std::memcmp(row(base_, y0), row(shown_, y0), width) == 0) {
            ++y0;
        }
        if (y0 == height) {
            // The picture came back to what was shown before: a frame that only takes time.
            return write_image(0, 0, 1, 1, delay_cs, true);
        }
        while (std::memcmp(row(base_, y1), row(shown_, y1), width) == 0) {
            --y1;
        }
        x0 = width;
        x1 = -1;
        for (int y = y0; y <= y1; ++y) {
            const std::uint8_t* b = row(base_, y);
            const std::uint8_t* s = row(shown_, y);
            for (int x = 0; x < x0; ++x) {
                if (b[x] != s[x]) {
                    x0 = x;
                    break;
                }
            }
            for (int x = width - 1; x > x1; --x) {
                if (b[x] != s[x]) {
                    x1 = x;
                    break;
                }
            }
        }
    }
    if (!write_image(x0, y0, x1 - x0 + 1, y1 - y0 + 1, delay_cs, written_any_)) {
        return false;
    }
    base_ = shown_;
    written_any_ = true;
    return true;
}

bool Recorder::write_image(int x, int y, int w, int h, std::uint64_t delay_cs, bool transparency)
{
    // A frame lasts at most about 11 minutes; a longer wait goes on in frames that change
    // nothing.
    std::uint64_t left = delay_cs;
    bool first = true;
    do {
        const std::uint64_t delay = std::min(left, longest_delay);
        left -= delay;
        GraphicsControlBlock gcb;
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = static_cast<int>(delay);
        gcb.TransparentColor = transparency || !first ? transparent : NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        errno = 0;
        if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK) {
            write_errno_ = errno;
            return false;
        }
        const int iw = first ? w : 1;
        const int ih = first ? h : 1;
        if (EGifPutImageDesc(gif_, first ? x : 0, first ? y : 0, iw, ih, false, nullptr) !=
            GIF_OK) {
            write_errno_ = errno;
            return false;
        }
        for (int r = 0; r < ih; ++r) {
            const std::size_t at = static_cast<std::size_t>(y + r) * width + x;
            for (int c = 0; c < iw; ++c) {
                const std::uint8_t s = shown_[at + c];
                line_[c] = !first || (transparency && base_[at + c] == s) ? transparent : s;
            }
            if (EGifPutLine(gif_, line_.data(), iw) != GIF_OK) {
                write_errno_ = errno;
                return false;
            }
        }
        first = false;
    } while (left > 0);
    return true;
}

} // namespace host
