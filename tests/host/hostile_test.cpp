// The program in a hostile environment: standard output closed or a broken pipe, files that
// cannot be written, a disk that is full, keys that trickle in one byte at a time.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/png.h"
#include "tests/support/run.h"

namespace {

using testing_support::count_prefixed;
using testing_support::Out;
using testing_support::Result;
using testing_support::run_program;
using testing_support::stray_files;

const std::string session = "4\ny2\r\nn"; // two trees, CR LF in the second reply

TEST(Hostile, StandardOutputClosedOrABrokenPipeChangesNothingButTheMirror)
{
    const Result normal = run_program({session, {}, false});
    ASSERT_EQ(normal.status, 1);
    for (const Out out : {Out::closed, Out::broken_pipe}) {
        const Result r = run_program({session, {}, false, out});
        EXPECT_EQ(r.status, 1) << static_cast<int>(out);
        EXPECT_EQ(r.err, "") << static_cast<int>(out);
        EXPECT_EQ(r.trace, normal.trace) << static_cast<int>(out);
    }
}

TEST(Hostile, AnUnwritableOrFullFileSaysSoOnceAndTheDrawingGoesOn)
{
    const struct {
        const char* name;
        const char* path;
        const char* message; // the start of the one line on standard error
    } cases[] = {
        {"PC98_SNAPSHOT", "/nonexistent-dir/shot.png",
         "edamaru: PC98_SNAPSHOT: cannot write '/nonexistent-dir/shot.png': No such file"},
        {"PC98_SNAPSHOT", "/dev/full",
         "edamaru: PC98_SNAPSHOT: cannot write '/dev/full': No space left on device"},
        {"PC98_TRACE", "/nonexistent-dir/trace",
         "edamaru: PC98_TRACE: cannot write '/nonexistent-dir/trace': No such file"},
        {"PC98_TRACE", "/dev/full",
         "edamaru: PC98_TRACE: write failed: No space left on device"},
    };
    // Order 15 fills the trace's buffer many times over: the full disk is met mid-drawing.
    const std::string keys = "15\ny" + session;
    const Result normal = run_program({keys, {}, true});
    ASSERT_EQ(normal.status, 1);
    for (const auto& c : cases) {
        const Result r = run_program({keys, {{c.name, c.path}}, true});
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, normal.out) << c.path;
        EXPECT_TRUE(stray_files(r).empty()) << c.path;
        if (std::string(c.name) == "PC98_SNAPSHOT") {
            EXPECT_EQ(r.trace, normal.trace) << c.path;
        } else {
            // The other file, the snapshot, shows the last tree drawn whole.
            std::vector<std::uint8_t> got, want;
            int w = 0, h = 0;
            ASSERT_TRUE(host::read_png(r.snapshot, got, w, h)) << c.path;
            ASSERT_TRUE(host::read_png(normal.snapshot, want, w, h));
            EXPECT_TRUE(got == want) << c.path;
        }
    }
    EXPECT_EQ(count_prefixed(normal.trace, "line "), 4 * ((1 << 15) - 1) + 4 * 15 + 4 * 3);
}

TEST(Hostile, TheSnapshotReplacesItsFileWholeWithTheUsualPermissions)
{
    const mode_t before = ::umask(022);
    const Result r = run_program({"2\ny3\nn", {}, true});
    ::umask(before);
    struct stat st;
    ASSERT_EQ(::stat(r.snapshot.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u); // as a file made plainly, though written aside first
    EXPECT_TRUE(stray_files(r).empty());
}

TEST(Hostile, KeysOneByteAtATimeGiveTheSameSessionAsAllAtOnce)
{
    const std::string keys = "\x82\x50\b" "3\r\ny" + session;
    const Result fast = run_program({keys, {}, false});
    const Result slow = run_program({keys, {}, false, Out::file, 30});
    EXPECT_EQ(slow.status, fast.status);
    EXPECT_EQ(slow.trace, fast.trace);
    EXPECT_EQ(slow.out, fast.out);
    EXPECT_EQ(count_prefixed(fast.trace, "getch "), 3);
}

} // namespace
