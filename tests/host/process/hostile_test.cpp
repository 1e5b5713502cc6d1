// The program in a hostile environment: standard output closed, a broken pipe or full, files that
// cannot be written, a disk that is full, keys that trickle in one byte at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "host/files/png.h"
#include "tests/support/run.h"

namespace {

using testing_support::count_prefixed;
using testing_support::Out;
using testing_support::Result;
using testing_support::run_program;
using testing_support::stray_files;

const std::string session = "4\ny2\r\nn"; // two trees, CR LF in the second reply

TEST(Hostile, StandardOutputClosedBrokenOrFullChangesNothingButTheMirror)
{
    const Result normal = run_program({session, {}, false});
    ASSERT_EQ(normal.status, 1);
    const struct {
        const char* name;
        Out out;
        const char* err; // a reader gone is no fault; a full disk is said once
    } cases[] = {
        {"Closed", Out::closed, ""},
        {"BrokenPipe", Out::broken_pipe, ""},
        {"DevFull", Out::full,
         "edamaru: standard output: write failed: No space left on device; mirror stopped\n"},
    };
    for (const auto& c : cases) {
        const Result r = run_program({session, {}, false, c.out});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.trace, normal.trace) << c.name;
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
        {"PC98_TRACE", "/dev/full", "edamaru: PC98_TRACE: write failed: No space left on device"},
        // A name's control characters and bytes that are not UTF-8 are quoted as escapes:
        // the line drives no terminal, and stays one line.
        {"PC98_SNAPSHOT",
         "/nonexistent-dir/\x1b]2;PWN\a\nx\xff"
         ".png",
         "edamaru: PC98_SNAPSHOT: cannot write '/nonexistent-dir/\\x1b]2;PWN\\x07\\nx\\xff.png': "
         "No such file"},
        {"PC98_TRACE",
         "/nonexistent-dir/\xc2\x9b"
         "31m\rtrace",
         "edamaru: PC98_TRACE: cannot write '/nonexistent-dir/\\xc2\\x9b31m\\rtrace': No such "
         "file"},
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

// What lies in a directory: its names, sorted, each with "/" after a directory, " -> TARGET"
// after a link, " fifo" after a FIFO, " png" after a whole 640 x 400 PNG.
std::vector<std::string> listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        const std::string path = e.path().string();
        std::vector<std::uint8_t> rgb;
        int w = 0;
        int h = 0;
        if (e.is_symlink()) {
            n += " -> " + std::filesystem::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            n += "/";
        } else if (e.is_fifo()) {
            n += " fifo";
        } else if (host::read_png(path, rgb, w, h) && w == 640 && h == 400) {
            n += " png";
        }
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

const std::string long_name = std::string(251, 'n') + ".png"; // 255 bytes, the most there is

// What a case makes in its directory before the run; "{dir}" in a target stands for it.
struct Made {
    enum Kind { file, dir, link, hard_link, fifo } kind;
    std::string name;
    std::string target = {}; // a link's
};

struct PathCase {
    const char* name;
    std::vector<Made> made; // what lies in the directory before the run
    std::string snapshot;   // PC98_SNAPSHOT, in the directory
    std::string trace;      // PC98_TRACE: in it; "/dev/null"; empty: the run's
    long file_size_limit;
    std::string keys;
    int status;
    std::string err;                      // "{dir}" stands for the directory
    std::vector<std::string> after;       // the directory's listing after the run
    std::vector<std::string> in_sub = {}; // and its subdirectory's, when it has one
    // The shell's redirections of the program's standard streams ("<{dir}/keys.txt"); empty:
    // the run's own.
    std::string redirect = {};
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string bad_pair = "edamaru: PC98_SNAPSHOT: bad value '{dir}/";
const std::string other_than_trace = "' (expected a file other than PC98_TRACE's)\n";

// The table is laid out by hand, one case a row.
// clang-format off
const PathCase path_cases[] = {
    // A link: its target is replaced whole, the link stays (as an editor saves through it).
    {"ALinkToAFile", {{Made::file, "target.png"}, {Made::link, "link.png", "target.png"}},
     "link.png", "", 0, "3\nn", 1, "", {"link.png -> target.png", "target.png png"}},
    {"ALinkToAFileNotThereYetInAnotherDirectory",
     {{Made::dir, "sub"}, {Made::link, "link.png", "sub/new.png"}}, "link.png", "", 0, "3\nn", 1,
     "", {"link.png -> sub/new.png", "sub/"}, {"new.png png"}},
    {"AChainOfLinksAbsoluteAndRelative",
     {{Made::dir, "sub"},
      {Made::link, "link.png", "{dir}/sub/middle"},
      {Made::link, "sub/middle", "end.png"}},
     "link.png", "", 0, "3\nn", 1, "", {"link.png -> {dir}/sub/middle", "sub/"},
     {"end.png png", "middle -> end.png"}},
    // A link to a device is written as the device is.
    {"ALinkToADevice", {{Made::link, "link.png", "/dev/null"}}, "link.png", "", 0, "3\nn", 1, "",
     {"link.png -> /dev/null"}},
    // The temporary's name fits beside any name the directory can hold.
    {"TheLongestName", {}, long_name, "", 0, "3\nn", 1, "", {long_name + " png"}},
    // A FIFO nobody reads holds nothing up: its snapshots are skipped, nothing is said.
    {"AFifoWithoutReader", {{Made::fifo, "fifo.png"}}, "fifo.png", "", 0, "3\nn", 1, "",
     {"fifo.png fifo"}},
    // A file-size limit is a full disk: one line of ours (none of libpng's), the temporary
    // gone, the last whole picture kept, the drawing goes on to the question and its "n".
    {"AFileSizeLimit", {}, "shot.png", "/dev/null", 16384, "15\nn", 1,
     "edamaru: PC98_SNAPSHOT: cannot write '{dir}/shot.png': File too large; no more "
     "snapshots\n",
     {"shot.png png"}},
    // The snapshot and the trace in one file, however named, is a bad setting.
    {"SnapshotAndTraceThroughALink", {{Made::link, "link.png", "trace.txt"}}, "link.png",
     "trace.txt", 0, "3\nn", 2, bad_pair + "link.png" + other_than_trace,
     {"link.png -> trace.txt"}},
    {"SnapshotAndTraceAsHardLinks",
     {{Made::file, "trace.txt"}, {Made::hard_link, "hard.png", "trace.txt"}}, "hard.png",
     "trace.txt", 0, "3\nn", 2, bad_pair + "hard.png" + other_than_trace,
     {"hard.png", "trace.txt"}},
    {"SnapshotAndTraceSpeltTwoWaysNotThereYet", {{Made::dir, "sub"}}, "sub/../same", "same", 0,
     "3\nn", 2, bad_pair + "sub/../same" + other_than_trace, {"sub/"}},
    // An output file that is a standard stream's file would destroy what it reads or holds:
    // refused, however named. A device or a pipe is no such file.
    {"SnapshotIsStandardInput", {{Made::file, "keys.txt"}}, "keys.txt", "/dev/null", 0, "", 2,
     bad_pair + "keys.txt' (expected a file other than standard input's)\n", {"keys.txt"},
     {}, "<{dir}/keys.txt"},
    {"TraceIsStandardInputThroughALink",
     {{Made::file, "keys.txt"}, {Made::link, "trace.txt", "keys.txt"}}, "shot.png", "trace.txt",
     0, "", 2,
     "edamaru: PC98_TRACE: bad value '{dir}/trace.txt' (expected a file other than standard "
     "input's)\n",
     {"keys.txt", "trace.txt -> keys.txt"}, {}, "<{dir}/keys.txt"},
    {"SnapshotIsStandardOutput", {{Made::file, "o.txt"}}, "o.txt", "/dev/null", 0, "3\nn", 2,
     bad_pair + "o.txt' (expected a file other than standard output's)\n", {"o.txt"}, {},
     ">>{dir}/o.txt"},
    {"SnapshotIsStandardError", {{Made::file, "e.txt"}}, "e.txt", "/dev/null", 0, "3\nn", 2, "",
     {"e.txt"}, {}, "2>>{dir}/e.txt"},
    {"StandardOutputIsADevice", {}, "shot.png", "/dev/null", 0, "3\nn", 1, "", {"shot.png png"},
     {}, ">/dev/null"},
};
// clang-format on

class Paths : public ::testing::TestWithParam<PathCase> {};

TEST_P(Paths, SnapshotsGoWhereTheirNameLeads)
{
    const PathCase& c = GetParam();
    const std::string dir = testing_support::temp_dir();
    const auto in_dir = [&](std::string s) {
        for (std::size_t at; (at = s.find("{dir}")) != std::string::npos;) {
            s.replace(at, 5, dir);
        }
        return s;
    };
    for (const Made& m : c.made) {
        const std::string path = dir + "/" + m.name;
        switch (m.kind) {
        case Made::file:
            write_text(path, "old");
            break;
        case Made::dir:
            std::filesystem::create_directory(path);
            break;
        case Made::link:
            std::filesystem::create_symlink(in_dir(m.target), path);
            break;
        case Made::hard_link:
            std::filesystem::create_hard_link(dir + "/" + m.target, path);
            break;
        case Made::fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            break;
        }
    }
    std::vector<std::pair<std::string, std::string>> env = {
        {"PC98_SNAPSHOT", dir + "/" + c.snapshot}};
    if (!c.trace.empty()) {
        env.emplace_back("PC98_TRACE", c.trace[0] == '/' ? c.trace : dir + "/" + c.trace);
    }
    testing_support::Run run{c.keys, env, false};
    run.file_size_limit = c.file_size_limit;
    if (!c.redirect.empty()) {
        run.command = {"/bin/sh", "-c", "exec \"$0\" " + in_dir(c.redirect), EDAMARU_BINARY};
    }
    const Result r = run_program(run);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, in_dir(c.err));
    std::vector<std::string> after;
    for (const std::string& a : c.after) {
        after.push_back(in_dir(a));
    }
    EXPECT_EQ(listing(dir), after);
    if (!c.in_sub.empty()) {
        EXPECT_EQ(listing(dir + "/sub"), c.in_sub);
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, Paths, ::testing::ValuesIn(path_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Hostile, ReadErrorsOnStandardInputAreNamedNotTakenForItsEnd)
{
    const struct {
        testing_support::In in;
        const char* err;
    } cases[] = {
        {testing_support::In::directory, "edamaru: cannot read standard input: Is a directory\n"},
        {testing_support::In::write_only,
         "edamaru: cannot read standard input: Bad file descriptor\n"},
        {testing_support::In::keys, "edamaru: end of input\n"},
    };
    for (const auto& c : cases) {
        testing_support::Run run{"", {}, false};
        run.in = c.in;
        const Result r = run_program(run);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        // Then the exit processing: "exit 1" and the four vectors put back.
        const auto ending = testing_support::last_lines(r.trace, 6);
        ASSERT_EQ(ending.size(), 6u) << c.err;
        EXPECT_EQ(ending[0], "gets eof") << c.err;
        EXPECT_EQ(ending[1], "exit 1") << c.err;
    }
}

TEST(Hostile, KeysOneByteAtATimeGiveTheSameSessionAsAllAtOnce)
{
    const std::string keys = "\x82\x50\b"
                             "3\r\ny" +
                             session;
    const Result fast = run_program({keys, {}, false});
    const Result slow = run_program({keys, {}, false, Out::file, 30});
    EXPECT_EQ(slow.status, fast.status);
    EXPECT_EQ(slow.trace, fast.trace);
    EXPECT_EQ(slow.out, fast.out);
    EXPECT_EQ(count_prefixed(fast.trace, "getch "), 3);
}

} // namespace
