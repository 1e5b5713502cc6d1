// Recording of the composed screen as an animated GIF, timed by the machine's clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/palette.h"

struct GifFileType;

namespace host {

// One recording at a time. The GIF is a palette image of the exact colours of the screen (the
// 16 of the graphics screen and the 8 of the text screen: no dithering, no colour lost), 640 x
// 400, looping. Each frame holds only the rectangle that changed since the one before, the
// pixels in it that did not change left transparent. A frame lasts until the screen next
// changes, by the times the caller gives (milliseconds of the machine's clock, which never
// goes back); a screen shown for less than `min_frame_ms` is folded into the next one, as a
// GIF player would not show it for so short a time anyway.
//
// The file appears whole or not at all, as every file of the program (host/files/output_file.h): it
// is written under a temporary name of its own beside it and renamed into place by `finish`
// (a symbolic link keeps pointing where it pointed: its target is replaced); a device or a
// pipe is written as it is.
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
    // `compose::indexed_frame` makes it (640 x 400 colour indices). Nothing is written when
    // it did not change. Called when the screen may have changed: every present of a changed
    // screen, and when the program starts waiting for a key. False, with the reason in
    // `error`, when the file cannot be written; the recording is abandoned then.
    bool frame(const machine::Machine& m, std::uint64_t time_ms, std::string& error);
    bool frame(const std::uint8_t* indexed, std::uint64_t time_ms, std::string& error);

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
    bool write_pending(std::uint64_t centiseconds);
    bool write_image(int x, int y, int w, int h, std::uint64_t delay_cs, bool transparent);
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
    std::vector<std::uint8_t> base_;    // the picture as the frames written so far leave it
    std::vector<std::uint8_t> shown_;   // the picture of the pending frame
    std::vector<std::uint8_t> scratch_; // a composed frame
    std::vector<std::uint8_t> line_;
};

} // namespace host
