// The animated GIF recorder: palette frames of the changed rectangle, written with giflib.
#include "host/record/recorder.h"

#include <algorithm>
#include <bit>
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
constexpr std::uint64_t longest_delay = 65535; // centiseconds one GIF frame can last

static_assert(compose::max_colours <= 32);

std::uint64_t centiseconds(std::uint64_t ms)
{
    return (ms + 5) / 10;
}

std::size_t at(int x, int y)
{
    return static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
}

// Copies the pixels of `r` from one picture to another (both laid out as the screen).
void copy_rect(const std::uint8_t* from, std::uint8_t* to, const machine::Rect& r)
{
    for (int y = r.y0; y < r.y1; ++y) {
        std::memcpy(to + at(r.x0, y), from + at(r.x0, y), static_cast<std::size_t>(r.width()));
    }
}

// The bits a table of `count` entries takes: at least 1, as a GIF's colour table has 2 or more.
int bits_for(int count)
{
    int bits = 1;
    while ((1 << bits) < count) {
        ++bits;
    }
    return bits;
}

} // namespace

// The GIF's compression of a frame's pixels (LZW, as GIF has it): a code for each longest
// string already in the table, the table cleared when full, the codes a bit longer each time
// the table outgrows them: the same codes as giflib's own compressor makes. Each of a frame's
// encodings is compressed and the smallest one's codes are written. The table of strings is
// indexed by a string's code and the next pixel (an entry takes at most 5 bits), and each slot
// holds the code of the longer string with the stamp of the table it belongs to: a table is
// emptied by a new stamp rather than by clearing it, so that a small frame costs its pixels
// and not the table's size, and a string's look-up is one load from a table as small as its
// pixels' bits allow.
struct Recorder::Lzw {
    static constexpr int max_code = 4095;
    static constexpr std::uint32_t last_stamp = (1u << 20) - 1; // above the code's 12 bits
    std::uint32_t slots[(max_code + 1) * 32] = {};
    std::uint32_t now = 0;
    std::vector<std::uint8_t> codes; // the packed codes of the last `encode`
    std::vector<std::uint8_t> best;  // those of the smallest encoding so far
    std::size_t count = 0;           // the codes of the last `encode`, of pixels
    bool cleared = false;            // ... whose table was cleared on the way

    // The bytes of the image data for `n` pixels whose entries take `bits` bits: the code
    // size byte, the codes in blocks of up to 255 bytes each after its length, the end. The
    // packed codes are left in `codes`. Given up, as `gave_up`, once the codes take more
    // than `bound` bytes: a smaller encoding is known already.
    static constexpr std::size_t gave_up = ~std::size_t{0};
    std::size_t encode(const std::uint8_t* pixels, std::size_t n, int bits,
                       std::size_t bound = gave_up)
    {
        const std::size_t bound_bits = bound == gave_up ? gave_up : bound * 8;
        const int depth = std::max(2, bits);
        const int clear = 1 << depth;
        const int eof = clear + 1;
        int running_code = eof + 1;
        int running_bits = depth + 1;
        int limit = 1 << running_bits;
        std::size_t total = 0;
        std::uint64_t acc = 0;
        int held = 0;
        codes.clear();
        // A code at the codes' size, which grows once the table has outgrown it.
        const auto out = [&](int c) {
            total += static_cast<std::size_t>(running_bits);
            acc |= static_cast<std::uint64_t>(c) << held;
            held += running_bits;
            while (held >= 8) {
                codes.push_back(static_cast<std::uint8_t>(acc));
                acc >>= 8;
                held -= 8;
            }
            if (running_code >= limit && running_bits < 12) {
                limit = 1 << ++running_bits;
            }
        };
        const auto fresh = [&] {
            running_code = eof + 1;
            running_bits = depth + 1;
            limit = 1 << running_bits;
            if (++now > last_stamp) {
                std::fill(std::begin(slots), std::end(slots), 0u);
                now = 1;
            }
        };
        out(clear);
        fresh();
        count = 0;
        cleared = false;
        int current = pixels[0];
        for (std::size_t i = 1; i < n; ++i) {
            const int p = pixels[i];
            std::uint32_t& slot =
                slots[static_cast<std::size_t>(current) << depth | static_cast<std::size_t>(p)];
            if ((slot & ~0xFFFu) == now << 12) {
                current = static_cast<int>(slot & 0xFFF);
                continue;
            }
            out(current);
            ++count;
            current = p;
            if (total > bound_bits) {
                return gave_up;
            }
            if (running_code > max_code - 1) {
                out(clear);
                fresh();
                cleared = true;
                continue;
            }
            slot = now << 12 | static_cast<std::uint32_t>(running_code++);
        }
        out(current);
        ++count;
        out(eof);
        if (held > 0) {
            codes.push_back(static_cast<std::uint8_t>(acc));
        }
        return bytes_of(total);
    }

    // The image data's bytes for codes of `total` bits.
    static std::size_t bytes_of(std::size_t total)
    {
        const std::size_t data = (total + 7) / 8;
        return 1 + data + (data + 254) / 255 + 1;
    }

    // What `encode` would give for the same pixels under other names of their colours (one
    // name each, as before) at `bits` bits: the same strings, so the same `count` codes, only
    // their sizes differ. Only where the table was never cleared, at either size.
    static std::size_t bytes_renamed(std::size_t count, int bits)
    {
        const int depth = std::max(2, bits);
        int running_code = (1 << depth) + 2;
        int running_bits = depth + 1;
        int limit = 1 << running_bits;
        std::size_t total = static_cast<std::size_t>(running_bits); // the clear code
        for (std::size_t i = 0; i <= count; ++i) {                  // the codes, then the end's
            total += static_cast<std::size_t>(running_bits);
            if (i + 1 < count) {
                ++running_code; // each code but the last adds a string
            }
            if (running_code >= limit && running_bits < 12) {
                limit = 1 << ++running_bits;
            }
        }
        return bytes_of(total);
    }

    // Whether `bytes_renamed` holds for the last `encode`'s codes at `bits` bits.
    bool renamable(int bits) const
    {
        return !cleared && count + (std::size_t{1} << std::max(2, bits)) + 2 < max_code - 2;
    }
};

// One way of writing a frame: its pixels' entries, the transparent one, and the colour table.
struct Recorder::Encoding {
    bool feasible = false;
    bool transparent = false;
    int transparent_entry = 0;
    int local_count = 0; // 0: the global colours; else a table of its own of so many entries
    int bits = 1;        // the bits its pixels' entries take: the LZW codes' size
    GifColorType local[256] = {};
    std::uint8_t entry[32] = {}; // each colour index's entry
    std::size_t bytes = 0;
};

Recorder::Recorder()
    : base_(compose::frame_pixels), shown_(compose::frame_pixels), scratch_(compose::frame_pixels),
      lzw_(std::make_unique<Lzw>())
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

// The GIF's start: the screen's size and colours, and the loop. The global colours are the
// graphics screen's, each RGB once; a text colour of the same RGB shares its entry.
bool Recorder::start(palette::Mode mode, std::string& error)
{
    written_any_ = false;
    pending_ = false;
    unwritten_ = {};
    int gif_error = 0;
    gif_ = gif_lib_->open(this, write_out, &gif_error);
    if (gif_ == nullptr) {
        return fail(error);
    }
    gif_lib_->set_version(gif_, true);
    compose::index_colours(mode, colours_);
    GifColorType table[16] = {};
    int count = 0;
    for (int i = 0; i < compose::max_colours; ++i) {
        const palette::Rgb c = colours_[i];
        int e = 0;
        while (e < count &&
               !(table[e].Red == c.r && table[e].Green == c.g && table[e].Blue == c.b)) {
            ++e;
        }
        if (e == count && i < compose::text_index) {
            table[count++] = {c.r, c.g, c.b};
        }
        global_[i] = static_cast<std::int8_t>(e < count ? e : -1);
    }
    global_count_ = 1 << bits_for(count);
    ColorMapObject* map = gif_lib_->make_map(global_count_, table);
    bool ok = map != nullptr &&
              gif_lib_->put_screen(gif_, width, height, bits_for(count), 0, map) == GIF_OK;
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

bool Recorder::frame(const machine::Machine& m, const machine::Rect& changed, std::uint64_t time_ms,
                     std::string& error)
{
    if (gif_ == nullptr) {
        return true;
    }
    const bool first = !pending_ && !written_any_;
    const machine::Rect r = first ? gvram::whole : machine::clipped(changed, gvram::whole);
    compose::indexed_rect(m, r, scratch_.data());
    return take(scratch_.data(), r, time_ms, error);
}

bool Recorder::frame(const std::uint8_t* indexed, const machine::Rect& changed,
                     std::uint64_t time_ms, std::string& error)
{
    if (gif_ == nullptr) {
        return true;
    }
    const bool first = !pending_ && !written_any_;
    return take(indexed, first ? gvram::whole : machine::clipped(changed, gvram::whole), time_ms,
                error);
}

// The screen whose pixels in `r` are `picture`'s (laid out as the screen), the rest as the
// screen given last.
bool Recorder::take(const std::uint8_t* picture, const machine::Rect& r, std::uint64_t time_ms,
                    std::string& error)
{
    if (pending_) {
        bool same = true;
        for (int y = r.y0; y < r.y1 && same; ++y) {
            same = std::memcmp(picture + at(r.x0, y), shown_.data() + at(r.x0, y),
                               static_cast<std::size_t>(r.width())) == 0;
        }
        if (same) {
            return true; // the pending frame just lasts longer
        }
        const std::uint64_t start = centiseconds(start_ms_);
        const std::uint64_t now = std::max(centiseconds(time_ms), start);
        if ((now - start) * 10 >= min_frame_ms) {
            if (!write_pending(now - start)) {
                return fail(error);
            }
            start_ms_ = std::max(time_ms, start_ms_);
        }
        // Else too short to be seen: the pending frame shows this picture instead.
    } else {
        start_ms_ = time_ms;
    }
    if (picture != shown_.data()) {
        copy_rect(picture, shown_.data(), r);
    }
    unwritten_ = machine::joined(unwritten_, r);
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
// frames before left (the whole screen for the first frame), looked for only where it may.
bool Recorder::write_pending(std::uint64_t delay_cs)
{
    machine::Rect r = gvram::whole;
    if (written_any_) {
        r = compose::changed_part(shown_.data(), base_.data(), unwritten_);
        if (r.empty()) {
            // The picture came back to what was shown before: a frame that only takes time.
            return write_delay(delay_cs);
        }
    }
    if (!write_image(r, std::min(delay_cs, longest_delay), written_any_)) {
        return false;
    }
    copy_rect(shown_.data(), base_.data(), r);
    unwritten_ = {};
    written_any_ = true;
    // A frame lasts at most about 11 minutes; a longer wait goes on in frames that change
    // nothing.
    return delay_cs <= longest_delay || write_delay(delay_cs - longest_delay);
}

// Frames of one transparent pixel that only take time, `delay_cs` in all.
bool Recorder::write_delay(std::uint64_t delay_cs)
{
    Encoding e;
    e.transparent = true;
    const std::uint8_t pixel = 0;
    lzw_->encode(&pixel, 1, e.bits);
    lzw_->best.swap(lzw_->codes);
    std::uint64_t left = delay_cs;
    do {
        const std::uint64_t delay = std::min(left, longest_delay);
        left -= delay;
        if (!write_encoded({0, 0, 1, 1}, e, delay)) {
            return false;
        }
    } while (left > 0);
    return true;
}

// Writes the pending picture's rectangle `r` as one frame in the smallest of its encodings:
// opaque, or (`transparency`, after the first frame) with its unchanged pixels transparent;
// with the global colours, or with a table of only the colours it shows.
bool Recorder::write_image(const machine::Rect& r, std::uint64_t delay_cs, bool transparency)
{
    // The colour indices shown in the rectangle, and those of its changed pixels.
    std::uint32_t all = 0;
    std::uint32_t changed = 0;
    for (int y = r.y0; y < r.y1; ++y) {
        const std::uint8_t* s = shown_.data() + at(r.x0, y);
        const std::uint8_t* b = base_.data() + at(r.x0, y);
        for (int x = 0; x < r.width(); ++x) {
            const std::uint32_t bit = 1u << (s[x] & 31);
            all |= bit;
            changed |= s[x] != b[x] ? bit : 0;
        }
    }
    const std::size_t n =
        static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(r.height());
    Encoding options[4];
    int tried = 0;
    // Transparency first: a frame of a few changed pixels is smallest so, mostly. Without it
    // the unchanged pixels are written as they are, which is tried where that takes fewer
    // colours (a line of text over black: black and white, where transparency takes a third
    // entry); with as many, the unchanged pixels only break the runs of the transparent ones.
    const bool try_opaque = !transparency || std::popcount(all) < std::popcount(changed) + 1;
    for (const bool transparent : {true, false}) {
        if ((transparent && !transparency) || (!transparent && !try_opaque)) {
            continue;
        }
        const std::uint32_t used = transparent ? changed : all;
        // The global colours, when they hold every colour used and, with transparency, one
        // entry more that no changed pixel has.
        Encoding& g = options[tried++];
        g.transparent = transparent;
        g.feasible = true;
        std::uint32_t entries = 0;
        for (int i = 0; i < 32; ++i) {
            if ((used >> i & 1) != 0) {
                g.feasible = g.feasible && global_[i] >= 0;
                g.entry[i] = static_cast<std::uint8_t>(std::max<int>(global_[i], 0));
                entries |= 1u << g.entry[i];
            } else {
                g.entry[i] = static_cast<std::uint8_t>(std::max<int>(global_[i], 0));
            }
        }
        if (transparent) {
            while (g.transparent_entry < global_count_ && (entries >> g.transparent_entry & 1)) {
                ++g.transparent_entry;
            }
            g.feasible = g.feasible && g.transparent_entry < global_count_;
            entries |= 1u << (g.transparent_entry & 31);
        }
        int top = 0; // the highest entry used
        while ((entries >> top) > 1) {
            ++top;
        }
        g.bits = bits_for(top + 1);
        // A table of its own: each RGB used once, the transparent entry after them.
        Encoding& l = options[tried++];
        l.transparent = transparent;
        l.feasible = true;
        int count = 0;
        for (int i = 0; i < 32; ++i) {
            if ((used >> i & 1) == 0) {
                continue;
            }
            const palette::Rgb c = colours_[i];
            int e = 0;
            while (e < count &&
                   !(l.local[e].Red == c.r && l.local[e].Green == c.g && l.local[e].Blue == c.b)) {
                ++e;
            }
            if (e == count) {
                l.local[count++] = {c.r, c.g, c.b};
            }
            l.entry[i] = static_cast<std::uint8_t>(e);
        }
        l.transparent_entry = count;
        count += transparent ? 1 : 0;
        l.bits = bits_for(count);
        l.local_count = 1 << l.bits;
        // Worth it only where its codes are shorter, or the global colours cannot do; for a
        // large frame the table is nothing beside the bits it saves: it is taken then.
        l.feasible = !g.feasible || std::max(2, l.bits) < std::max(2, g.bits);
        g.feasible = g.feasible && !(l.feasible && n >= 4096);
    }
    // The pixels of an encoding into `symbols_`.
    const auto fill = [&](const Encoding& e) {
        symbols_.resize(n);
        std::uint8_t* o = symbols_.data();
        const auto t = static_cast<std::uint8_t>(e.transparent_entry);
        const auto w = static_cast<std::size_t>(r.width());
        for (int y = r.y0; y < r.y1; ++y, o += w) {
            const std::uint8_t* s = shown_.data() + at(r.x0, y);
            const std::uint8_t* b = base_.data() + at(r.x0, y);
            if (e.transparent) {
                for (std::size_t x = 0; x < w; ++x) {
                    const std::uint8_t v = e.entry[s[x] & 31];
                    o[x] = s[x] == b[x] ? t : v;
                }
            } else {
                for (std::size_t x = 0; x < w; ++x) {
                    o[x] = e.entry[s[x] & 31];
                }
            }
        }
    };
    int best = -1;
    for (int i = 0; i < tried; ++i) {
        Encoding& e = options[i];
        if (!e.feasible) {
            continue;
        }
        // A table of its own after the global colours, whose codes were just counted: its
        // size is known from theirs, and it is compressed only if it is the smallest.
        const Encoding& g = options[i & ~1];
        if (e.local_count > 0 && i % 2 == 1 && g.feasible && g.bytes > 0 &&
            lzw_->renamable(g.bits) && lzw_->renamable(e.bits)) {
            const std::size_t guess = Lzw::bytes_renamed(lzw_->count, e.bits) +
                                      static_cast<std::size_t>(3 * e.local_count);
            if (best >= 0 && guess >= options[best].bytes) {
                continue;
            }
        }
        fill(e);
        const std::size_t table = static_cast<std::size_t>(3 * e.local_count);
        const std::size_t bound =
            best < 0 ? Lzw::gave_up
                     : (options[best].bytes > table ? options[best].bytes - table : 0);
        const std::size_t codes = lzw_->encode(symbols_.data(), n, e.bits, bound);
        if (codes == Lzw::gave_up) {
            continue;
        }
        e.bytes = codes + table;
        if (best < 0 || e.bytes < options[best].bytes) {
            best = i;
            lzw_->best.swap(lzw_->codes);
        }
    }
    return write_encoded(r, options[best], delay_cs);
}

// One frame: its time and transparent entry, where it lies, its colour table, its pixels'
// codes (`lzw_->best`).
bool Recorder::write_encoded(const machine::Rect& r, const Encoding& e, std::uint64_t delay_cs)
{
    // GIF's own layout, written as one piece: giflib's writer of an image would clear a table
    // of 32 KB for every frame, which is most of what a small frame costs it.
    std::vector<std::uint8_t>& f = frame_bytes_;
    f.clear();
    const auto byte = [&f](int v) { f.push_back(static_cast<std::uint8_t>(v)); };
    const auto word = [&byte](int v) {
        byte(v & 0xFF);
        byte(v >> 8 & 0xFF);
    };
    // The graphic control: left as it is after its time (disposal 1), the delay, the
    // transparent entry.
    byte(0x21);
    byte(0xF9);
    byte(4);
    byte(1 << 2 | (e.transparent ? 1 : 0));
    word(static_cast<int>(delay_cs));
    byte(e.transparent ? e.transparent_entry : 0);
    byte(0);
    // The image's place and its colour table, if it has one of its own.
    byte(0x2C);
    word(r.x0);
    word(r.y0);
    word(r.width());
    word(r.height());
    if (e.local_count > 0) {
        byte(0x80 | (bits_for(e.local_count) - 1));
        for (int i = 0; i < e.local_count; ++i) {
            byte(e.local[i].Red);
            byte(e.local[i].Green);
            byte(e.local[i].Blue);
        }
    } else {
        byte(0);
    }
    // The codes' size, the codes in blocks of up to 255 bytes after their length, the end.
    byte(std::max(2, e.bits));
    const std::vector<std::uint8_t>& codes = lzw_->best;
    for (std::size_t i = 0; i < codes.size(); i += 255) {
        const std::size_t k = std::min<std::size_t>(255, codes.size() - i);
        byte(static_cast<int>(k));
        f.insert(f.end(), codes.begin() + static_cast<long>(i),
                 codes.begin() + static_cast<long>(i + k));
    }
    byte(0);
    return std::fwrite(f.data(), 1, f.size(), out_->stream()) == f.size();
}

} // namespace host
