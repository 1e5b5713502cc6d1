// Recording of the composed screen as an animated GIF, timed by the machine's clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/palette.h"
#include "machine/rect.h"

struct GifFileType;

namespace host {

// One recording at a time. The GIF is a palette image of the exact colours of the screen (no
// dithering, no colour lost), 640 x 400, looping: its global colours are the graphics
// screen's (16, or 8 in the 8-colour mode), and a frame that shows a text colour none of them
// has carries a colour table of its own. Each frame holds only the rectangle that changed
// since the one before, written in the smallest of its encodings: its unchanged pixels
// transparent or as they are, with the global colours or a table of only the colours it uses
// (the fewer the colours, the shorter the codes). A frame lasts until the screen next
// changes, by the times the caller gives (milliseconds of the machine's clock, which never
// goes back); a screen shown for less than `min_frame_ms` is folded into the next one, as a
// GIF player would not show it for so short a time anyway. Only the changed part of the
// screen is composed, compared and kept: a frame costs its pixels, not the screen's.
//
// The file appears whole or not at all, as every file of the program (host/files/output_file.h): it
// is written beside it as a temporary file (without a name where the file system allows) and
// put into place by `finish` (a symbolic link keeps pointing where it pointed: its target is
// replaced); a device or a pipe is written as it is.
class OutputFile;
struct GifFunctions;

class Recorder {
public:
    static constexpr std::uint64_t min_frame_ms = 20;

    Recorder();
    ~Recorder(); // abandons a recording still open
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Starts a recording into `path` with the colours of display mode `mode`. False, with
    // "cannot write 'PATH': REASON" in `error`, when the file cannot be made (a pipe nobody
    // reads included); nothing is left behind then. Called at start-up (PC98_RECORD).
    bool open(const std::string& path, palette::Mode mode, std::string& error);

    // The same into a new file whose name is the first free one of `pattern` (a printf
    // pattern taking a number from 1 to 9999, like "edamaru-%04d.gif") when it is complete,
    // never replacing a file: the number is taken by `finish` (`saved_as` then says which),
    // so that an abandoned or killed recording takes none. Called by the window's record key.
    bool open_numbered(const std::string& pattern, palette::Mode mode, std::string& error);

    bool recording() const
    {
        return gif_ != nullptr;
    }

    // The screen at machine time `time_ms`: composed from `m`, or already composed as
    // `compose::indexed_frame` makes it (640 x 400 colour indices), where only `changed` may
    // differ from the screen given last (machine::changed; the whole screen is taken at the
    // first call). Nothing is written when it did not change. Called when the screen may
    // have changed: every present of a changed screen, and when the program starts waiting
    // for a key. False, with the reason in `error`, when the file cannot be written; the
    // recording is abandoned then.
    bool frame(const machine::Machine& m, const machine::Rect& changed, std::uint64_t time_ms,
               std::string& error);
    bool frame(const std::uint8_t* indexed, const machine::Rect& changed, std::uint64_t time_ms,
               std::string& error);

    // Ends the recording at machine time `time_ms` (the last screen lasts until then) and puts
    // the file in place. False, with the reason in `error`, when it cannot be; nothing is left
    // behind then. Called on every way out and by the window's record key.
    bool finish(std::uint64_t time_ms, std::string& error);

    // Ends the recording and removes what was written of it. Safe to call at any time.
    void abandon();

    // The name the last recording `finish` put in place was given: the path `open` was given,
    // or the name `open_numbered` took.
    const std::string& saved_as() const
    {
        return saved_as_;
    }

private:
    struct Encoding;
    bool take(const std::uint8_t* picture, const machine::Rect& r, std::uint64_t time_ms,
              std::string& error);
    bool write_pending(std::uint64_t centiseconds);
    bool write_image(const machine::Rect& r, std::uint64_t delay_cs, bool transparency);
    bool write_encoded(const machine::Rect& r, const Encoding& e, std::uint64_t delay_cs);
    bool write_delay(std::uint64_t delay_cs);
    bool open_file(const std::string& path, bool numbered, palette::Mode mode, std::string& error);
    bool start(palette::Mode mode, std::string& error);
    bool fail(std::string& error);
    static int write_out(GifFileType* gif, const unsigned char* bytes, int n);

    const GifFunctions* gif_lib_ = nullptr; // giflib, from its module; set by `open`
    GifFileType* gif_ = nullptr;
    std::unique_ptr<OutputFile> out_; // where giflib's bytes go
    std::string path_;                // for messages
    std::string saved_as_;            // see `saved_as`
    bool pending_ = false; // `shown_` is a frame not written yet, shown since `start_ms_`
    bool written_any_ = false;
    std::uint64_t start_ms_ = 0;
    std::vector<std::uint8_t> base_;        // the picture as the frames written so far leave it
    std::vector<std::uint8_t> shown_;       // the picture of the pending frame
    std::vector<std::uint8_t> scratch_;     // a composed frame's changed part
    machine::Rect unwritten_;               // where `shown_` may differ from `base_`
    std::vector<std::uint8_t> symbols_;     // a frame's pixels as one encoding writes them
    std::vector<std::uint8_t> frame_bytes_; // a frame as it goes into the file
    palette::Rgb colours_[32] = {};         // each colour index's RGB (compose::index_colours)
    std::int8_t global_[32] = {};           // each colour index's global entry; -1: none has it
    int global_count_ = 0;                  // the global table's entries (a power of two)
    struct Lzw;
    std::unique_ptr<Lzw> lzw_; // counts what an encoding takes
};

} // namespace host
