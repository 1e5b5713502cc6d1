// The GIF recorder: what it writes decodes (with giflib) to the screens it was given, timed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "host/record/recorder.h"
#include "machine/compose.h"
#include "tests/support/gif.h"
#include "tests/support/run.h"

namespace {

using testing_support::read_gif;
using testing_support::temp_dir;

using Indexed = std::vector<std::uint8_t>;

std::vector<std::uint8_t> rgb_of(const machine::Machine& m)
{
    std::vector<std::uint8_t> rgb(compose::frame_bytes);
    compose::frame(m, rgb.data());
    return rgb;
}

std::vector<std::uint8_t> rgb_of(const Indexed& index, palette::Mode mode)
{
    palette::Rgb colours[compose::max_colours];
    compose::index_colours(mode, colours);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(compose::frame_bytes);
    for (std::uint8_t i : index) {
        rgb.insert(rgb.end(), {colours[i].r, colours[i].g, colours[i].b});
    }
    return rgb;
}

// The files of a directory, but . and ..
std::vector<std::string> files_in(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str()); d != nullptr) {
        while (const dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.emplace_back(e->d_name);
            }
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void write_text(machine::Machine& m, const char* s, std::uint8_t attr)
{
    for (; *s != '\0'; ++s) {
        tvram::write_char(m.text, tvram::Kind::single, static_cast<std::uint8_t>(*s), attr);
    }
}

// A session as the program makes it: the prompt with the reply, a tree drawn in batches of
// lines (a frame every 10 ms of machine time), the question, then a wait of a second. The
// GIF's first picture is the prompt, its last the question, every picture in between one
// that was on the screen, and the frames last as long as the session did.
TEST(Recorder, ASessionDecodesToTheScreensItShowed)
{
    const std::string dir = temp_dir();
    const std::string path = dir + "/session.gif";
    host::Recorder rec;
    std::string error;
    ASSERT_TRUE(rec.open(path, palette::Mode::colours16, error)) << error;
    EXPECT_TRUE(rec.recording());

    static machine::Machine m;
    m.text.fkey_row_visible = false;
    m.graphics.display_on = true;
    ASSERT_TRUE(rec.frame(m, machine::take_changed(m), 0, error))
        << error; // graphics on, nothing shown yet
    write_text(m, "order (1-15)? 3", tvram::attr_white);
    ASSERT_TRUE(rec.frame(m, machine::take_changed(m), 0, error))
        << error; // the prompt, in the same instant
    const auto prompt = rgb_of(m);
    std::vector<std::vector<std::uint8_t>> shown = {prompt};
    std::uint64_t t = 1000; // the prompt waited for a second
    for (int batch = 0; batch < 12; ++batch) {
        for (int k = 0; k < 4; ++k) {
            const int x = 100 + batch * 30 + k * 5;
            gvram::line(m.graphics, x, 300, x + 20, 200 - batch * 10,
                        static_cast<std::uint8_t>(1 + batch % 15));
        }
        ASSERT_TRUE(rec.frame(m, machine::take_changed(m), t, error)) << error;
        shown.push_back(rgb_of(m));
        t += 10;
    }
    write_text(m, "again? (y-n)", 0x06); // the question, in yellow text
    ASSERT_TRUE(rec.frame(m, machine::take_changed(m), t, error)) << error;
    const auto question = rgb_of(m);
    shown.push_back(question);
    ASSERT_TRUE(rec.frame(m, machine::take_changed(m), t + 1000, error))
        << error; // unchanged when the key comes
    m.graphics.display_on = false;
    gvram::touch_all(m.graphics);
    ASSERT_TRUE(rec.frame(m, machine::take_changed(m), t + 1000, error))
        << error; // graphics off at the end
    ASSERT_TRUE(rec.finish(t + 1000, error)) << error;
    EXPECT_FALSE(rec.recording());

    EXPECT_EQ(files_in(dir), std::vector<std::string>{"session.gif"});
    const testing_support::Gif g = read_gif(path);
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 400);
    EXPECT_EQ(g.colours, 16); // the graphics screen's colours; yellow text in a table of its own
    EXPECT_TRUE(g.loops);
    ASSERT_GE(g.frames.size(), 3u);
    EXPECT_TRUE(g.frames.front().rgb == prompt);
    EXPECT_EQ(g.frames.front().delay_cs, 100);
    EXPECT_EQ(g.frames.front().w, 640);
    EXPECT_TRUE(g.frames.back().rgb == question);
    EXPECT_EQ(g.frames.back().delay_cs, 100);
    EXPECT_EQ(g.total_cs(), static_cast<long>((t + 1000) / 10));
    for (std::size_t i = 0; i < g.frames.size(); ++i) {
        EXPECT_TRUE(std::find(shown.begin(), shown.end(), g.frames[i].rgb) != shown.end())
            << "frame " << i << " was never on the screen";
        if (i > 0) {
            // Only what changed: each frame holds the rectangle around the changed pixels.
            int x0 = 640, y0 = 400, x1 = -1, y1 = -1;
            for (int y = 0; y < 400; ++y) {
                for (int x = 0; x < 640; ++x) {
                    const std::size_t p = (static_cast<std::size_t>(y) * 640 + x) * 3;
                    if (!std::equal(&g.frames[i].rgb[p], &g.frames[i].rgb[p + 3],
                                    &g.frames[i - 1].rgb[p])) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
                }
            }
            ASSERT_GE(x1, 0) << "frame " << i << " changes nothing";
            EXPECT_EQ(g.frames[i].x, x0) << "frame " << i;
            EXPECT_EQ(g.frames[i].y, y0) << "frame " << i;
            EXPECT_EQ(g.frames[i].w, x1 - x0 + 1) << "frame " << i;
            EXPECT_EQ(g.frames[i].h, y1 - y0 + 1) << "frame " << i;
            EXPECT_GE(g.frames[i].delay_cs, 2) << "frame " << i;
        }
    }
}

// How the recorder times frames: a table of screens given at machine times and what a player
// shows, picture by picture, for how long.
TEST(Recorder, FramesLastUntilTheScreenChanges)
{
    Indexed a(compose::frame_pixels, 0);
    std::fill(a.begin() + 640 * 50, a.begin() + 640 * 60, 3);
    Indexed b = a;
    b[640 * 200 + 320] = 12;
    Indexed c = b;
    for (int x = 0; x < 8; ++x) {
        c[640 * 5 + x] = compose::text_index + 7;
    }
    const Indexed* pictures[] = {&a, &b, &c};
    struct Given {
        std::uint64_t ms;
        int picture;
    };
    struct Shown {
        int picture;
        int cs;
    };
    struct Case {
        const char* what;
        std::vector<Given> given;
        std::uint64_t end_ms;
        std::vector<Shown> shown;
    };
    const Case cases[] = {
        {"a screen given again is no new frame",
         {{0, 0}, {100, 0}, {200, 1}},
         300,
         {{0, 20}, {1, 10}}},
        {"a screen shown under 20 ms is folded into the next",
         {{0, 0}, {5, 1}, {30, 2}},
         50,
         {{1, 3}, {2, 2}}},
        {"a last screen too short to be seen is dropped", {{0, 0}, {1000, 1}}, 1005, {{0, 100}}},
        {"the only screen is kept however short", {{0, 0}}, 0, {{0, 0}}},
        {"back to the screen before: a frame that only takes time",
         {{0, 0}, {100, 1}, {102, 0}},
         200,
         {{0, 10}, {0, 10}}},
        {"a wait longer than a frame can last goes on in more frames",
         {{0, 0}, {700000, 1}},
         700100,
         {{0, 65535}, {0, 4465}, {1, 10}}},
        {"a time before the last is taken as the last",
         {{0, 0}, {500, 1}, {400, 2}},
         600,
         {{0, 50}, {2, 10}}},
    };
    for (const Case& k : cases) {
        const std::string path = temp_dir() + "/t.gif";
        host::Recorder rec;
        std::string error;
        ASSERT_TRUE(rec.open(path, palette::Mode::colours8, error)) << error;
        for (const Given& g : k.given) {
            ASSERT_TRUE(rec.frame(pictures[g.picture]->data(), gvram::whole, g.ms, error)) << error;
        }
        ASSERT_TRUE(rec.finish(k.end_ms, error)) << error;
        const testing_support::Gif g = read_gif(path);
        ASSERT_TRUE(g.ok) << k.what << ": " << g.error;
        ASSERT_EQ(g.frames.size(), k.shown.size()) << k.what;
        for (std::size_t i = 0; i < k.shown.size(); ++i) {
            EXPECT_TRUE(g.frames[i].rgb ==
                        rgb_of(*pictures[k.shown[i].picture], palette::Mode::colours8))
                << k.what << ": frame " << i;
            EXPECT_EQ(g.frames[i].delay_cs, k.shown[i].cs) << k.what << ": frame " << i;
        }
    }
}

// The file is whole or absent: nothing at the name until `finish`, no temporary left on any
// way, the old file kept when a recording is abandoned or may not replace it, a link's target
// replaced and the link kept.
TEST(Recorder, TheFileAppearsWholeOrNotAtAll)
{
    Indexed a(compose::frame_pixels, 2);
    std::string error;
    {
        const std::string dir = temp_dir();
        host::Recorder rec;
        ASSERT_TRUE(rec.open(dir + "/r.gif", palette::Mode::colours16, error)) << error;
        ASSERT_TRUE(rec.frame(a.data(), gvram::whole, 0, error));
        // Nothing at all meanwhile: the file grows without a name on this file system.
        EXPECT_EQ(files_in(dir), std::vector<std::string>{});
        rec.abandon();
        EXPECT_TRUE(files_in(dir).empty());
        EXPECT_FALSE(rec.recording());
    }
    {
        // Abandoned, or destroyed while recording: the file there before stays as it was.
        const std::string dir = temp_dir();
        const std::string path = dir + "/r.gif";
        ASSERT_TRUE(testing_support::read_file(path).empty());
        FILE* old = std::fopen(path.c_str(), "w");
        std::fputs("old", old);
        std::fclose(old);
        {
            host::Recorder rec;
            ASSERT_TRUE(rec.open(path, palette::Mode::colours16, error)) << error;
            ASSERT_TRUE(rec.frame(a.data(), gvram::whole, 0, error));
        }
        EXPECT_EQ(testing_support::read_file(path), "old");
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"r.gif"});
        host::Recorder rec;
        // Replacing: the new recording.
        ASSERT_TRUE(rec.open(path, palette::Mode::colours16, error)) << error;
        ASSERT_TRUE(rec.frame(a.data(), gvram::whole, 0, error));
        ASSERT_TRUE(rec.finish(10, error)) << error;
        EXPECT_TRUE(read_gif(path).ok);
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"r.gif"});
    }
    {
        // Numbered: the first free name once the recording is whole; none taken while it
        // records (the file has no name on this file system), nor when it is abandoned.
        const std::string dir = temp_dir();
        FILE* taken = std::fopen((dir + "/edamaru-0001.gif").c_str(), "w");
        std::fclose(taken);
        const std::string pattern = dir + "/edamaru-%04d.gif";
        host::Recorder rec;
        for (const char* want : {"edamaru-0002.gif", "edamaru-0003.gif"}) {
            const std::vector<std::string> before = files_in(dir);
            ASSERT_TRUE(rec.open_numbered(pattern, palette::Mode::colours16, error)) << error;
            ASSERT_TRUE(rec.frame(a.data(), gvram::whole, 0, error));
            EXPECT_EQ(files_in(dir), before);
            ASSERT_TRUE(rec.finish(10, error)) << error;
            EXPECT_EQ(rec.saved_as(), dir + "/" + want);
            EXPECT_TRUE(read_gif(rec.saved_as()).ok);
        }
        ASSERT_TRUE(rec.open_numbered(pattern, palette::Mode::colours16, error));
        ASSERT_TRUE(rec.frame(a.data(), gvram::whole, 0, error));
        rec.abandon();
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"edamaru-0001.gif", "edamaru-0002.gif",
                                                           "edamaru-0003.gif"}));
        EXPECT_TRUE(testing_support::read_file(dir + "/edamaru-0001.gif").empty());
    }
    {
        const std::string dir = temp_dir();
        ASSERT_EQ(::mkdir((dir + "/real").c_str(), 0755), 0);
        ASSERT_EQ(::symlink("real/target.gif", (dir + "/link.gif").c_str()), 0);
        host::Recorder rec;
        ASSERT_TRUE(rec.open(dir + "/link.gif", palette::Mode::colours16, error));
        ASSERT_TRUE(rec.frame(a.data(), gvram::whole, 0, error));
        ASSERT_TRUE(rec.finish(10, error)) << error;
        struct stat st;
        ASSERT_EQ(::lstat((dir + "/link.gif").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_TRUE(read_gif(dir + "/real/target.gif").ok);
        EXPECT_EQ(files_in(dir + "/real"), std::vector<std::string>{"target.gif"});
    }
}

// Where the file cannot be written the recorder says why in one line and leaves nothing: a
// missing directory, a full device, a pipe nobody reads (refused at once, not waited for).
TEST(Recorder, WhatCannotBeWrittenIsReportedAndLeavesNothing)
{
    Indexed a(compose::frame_pixels, 2);
    std::string error;
    const std::string dir = temp_dir();
    host::Recorder rec;
    EXPECT_FALSE(rec.open(dir + "/none/r.gif", palette::Mode::colours16, error));
    EXPECT_EQ(error, "cannot write '" + dir + "/none/r.gif': No such file or directory");
    EXPECT_FALSE(rec.recording());

    // /dev/full takes the file's opening, then refuses its bytes.
    bool failed = !rec.open("/dev/full", palette::Mode::colours16, error);
    for (std::uint64_t t = 0; !failed && t < 100; t += 30) {
        a[static_cast<std::size_t>(t)] = static_cast<std::uint8_t>(t % 16);
        failed = !rec.frame(a.data(), gvram::whole, t, error);
    }
    failed = failed || !rec.finish(200, error);
    EXPECT_TRUE(failed);
    EXPECT_EQ(error, "cannot write '/dev/full': No space left on device");
    EXPECT_FALSE(rec.recording());

    const std::string fifo = dir + "/fifo.gif";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(rec.open(fifo, palette::Mode::colours16, error));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(error, "cannot write '" + fifo + "': nobody reads the pipe");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"fifo.gif"});
}

} // namespace
