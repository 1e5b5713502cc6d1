// The animated GIF recorder: palette frames of the changed rectangle, written with giflib.
#include "host/record/recorder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/record/gif_functions.h"
#include "host/files/output_file.h"
#include "host/text/shown.h"
#include "machine/compose.h"

namespace host {

namespace {

constexpr int width = gvram::width;
constexpr int height = gvram::height;
constexpr int table_size = 32;                 // the smallest power of two over max_colours
constexpr std::uint8_t transparent = 31;       // an index no pixel of the screen has
constexpr std::uint64_t longest_delay = 65535; // centiseconds one GIF frame can last

static_assert(compose::max_colours <= transparent);

std::uint64_t centiseconds(std::uint64_t ms)
{
    return (ms + 5) / 10;
}

} // namespace

Recorder::Recorder()
    : base_(compose::frame_pixels), shown_(compose::frame_pixels), scratch_(compose::frame_pixels),
      line_(width)
{
}

Recorder::~Recorder()
{
    abandon();
}

bool Recorder::open(const std::string& path, palette::Mode mode, std::string& error)
{
    return open_file(path, false, mode, error);
}

bool Recorder::open_numbered(const std::string& pattern, palette::Mode mode, std::string& error)
{
    return open_file(pattern, true, mode, error);
}

bool Recorder::open_file(const std::string& path, bool numbered, palette::Mode mode,
                         std::string& error)
{
    abandon();
    std::string why;
    gif_lib_ = gif_functions(why);
    if (gif_lib_ == nullptr) {
        error = "cannot write '" + shown(path) + "': " + why;
        return false;
    }
    path_ = path;
    out_ = std::make_unique<OutputFile>();
    switch (numbered ? out_->open_numbered(path, error) : out_->open(path, error)) {
    case OutputFile::Opened::ok:
        return start(mode, error);
    case OutputFile::Opened::skipped:
        error = "cannot write '" + shown(path) + "': nobody reads the pipe";
        break;
    case OutputFile::Opened::failed:
        break;
    }
    out_.reset();
    return false;
}

// The GIF's start: the screen's size and colours, and the loop.
bool Recorder::start(palette::Mode mode, std::string& error)
{
    written_any_ = false;
    pending_ = false;
    int gif_error = 0;
    gif_ = gif_lib_->open(this, write_out, &gif_error);
    if (gif_ == nullptr) {
        return fail(error);
    }
    gif_lib_->set_version(gif_, true);
    palette::Rgb colours[compose::max_colours];
    compose::index_colours(mode, colours);
    GifColorType table[table_size] = {};
    for (int i = 0; i < compose::max_colours; ++i) {
        table[i] = {colours[i].r, colours[i].g, colours[i].b};
    }
    ColorMapObject* map = gif_lib_->make_map(table_size, table);
    bool ok = map != nullptr && gif_lib_->put_screen(gif_, width, height, 8, 0, map) == GIF_OK;
    gif_lib_->free_map(map);
    // Loops for ever, as a picture on a page is expected to.
    static const GifByteType netscape[] = "NETSCAPE2.0";
    static const GifByteType loop_forever[] = {1, 0, 0};
    ok = ok && gif_lib_->put_extension_leader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         gif_lib_->put_extension_block(gif_, 11, netscape) == GIF_OK &&
         gif_lib_->put_extension_block(gif_, 3, loop_forever) == GIF_OK &&
         gif_lib_->put_extension_trailer(gif_) == GIF_OK;
    return ok || fail(error);
}

// giflib's bytes into the output file; a short count is giflib's write error.
int Recorder::write_out(GifFileType* gif, const unsigned char* bytes, int n)
{
    auto* self = static_cast<Recorder*>(gif->UserData);
    const std::size_t want = n > 0 ? static_cast<std::size_t>(n) : 0;
    return std::fwrite(bytes, 1, want, self->out_->stream()) == want ? n : 0;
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

bool Recorder::finish(std::uint64_t time_ms, std::string& error)
{
    if (gif_ == nullptr) {
        return true;
    }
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
    const int closed = gif_lib_->close(gif_, &gif_error); // the trailer
    gif_ = nullptr;
    const bool ok =
        out_->commit(closed == GIF_OK ? nullptr : "the GIF could not be written", error);
    if (ok) {
        saved_as_ = out_->name();
    }
    out_.reset();
    return ok;
}

void Recorder::abandon()
{
    if (gif_ != nullptr) {
        int gif_error = 0;
        gif_lib_->close(gif_, &gif_error);
        gif_ = nullptr;
    }
    out_.reset(); // the temporary file goes with it
    pending_ = false;
}

// Gives the recording up: the output file's own reason for the failed write, else giflib's.
bool Recorder::fail(std::string& error)
{
    if (gif_ != nullptr) {
        int gif_error = 0;
        gif_lib_->close(gif_, &gif_error);
        gif_ = nullptr;
    }
    error = "cannot write '" + shown(path_) + "': the GIF could not be written";
    if (out_ != nullptr) {
        out_->commit("the GIF could not be written", error);
    }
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
        gif_lib_->gcb_to_extension(&gcb, ext);
        if (gif_lib_->put_extension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK) {
            return false;
        }
        const int iw = first ? w : 1;
        const int ih = first ? h : 1;
        if (gif_lib_->put_image(gif_, first ? x : 0, first ? y : 0, iw, ih, false, nullptr) !=
            GIF_OK) {
            return false;
        }
        for (int r = 0; r < ih; ++r) {
            const std::size_t at = static_cast<std::size_t>(y + r) * width + x;
            for (int c = 0; c < iw; ++c) {
                const std::uint8_t s = shown_[at + c];
                line_[c] = !first || (transparency && base_[at + c] == s) ? transparent : s;
            }
            if (gif_lib_->put_line(gif_, line_.data(), iw) != GIF_OK) {
                return false;
            }
        }
        first = false;
    } while (left > 0);
    return true;
}

} // namespace host
