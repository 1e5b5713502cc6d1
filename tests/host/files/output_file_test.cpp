// Whole-file replacement by renaming and by exchanging, on ext4 and on a tmpfs: the old file or
// the new one whole at the name, through links, and the old one kept when a write fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/files/output_file.h"
#include "host/files/trace.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;

// A directory on each kind of file system at hand: the tests' own (ext4 here) and a tmpfs.
struct Place {
    std::string what;
    std::string dir;
};

std::vector<Place> places()
{
    std::vector<Place> p = {{"the tests' directory", testing_support::temp_dir()}};
    if (::access("/dev/shm", W_OK) == 0) {
        std::string tmpl = "/dev/shm/edamaru-output-file-XXXXXX";
        if (::mkdtemp(tmpl.data()) != nullptr) {
            p.push_back({"a tmpfs", tmpl});
        }
    }
    return p;
}

// Removes the places' directories at the end of a test.
struct Cleanup {
    std::vector<Place> places;
    ~Cleanup()
    {
        for (const Place& p : places) {
            std::error_code ignored;
            fs::remove_all(p.dir, ignored);
        }
    }
};

const std::pair<const char*, host::Replace> replaces[] = {
    {"rename", host::Replace::rename},
    {"exchange", host::Replace::exchange},
};

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The names in `dir`, sorted; a link as "NAME -> TARGET".
std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (e.is_symlink()) {
            n += " -> " + fs::read_symlink(e.path()).string();
        }
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One case's run on one place by one way of replacing: named for messages, in a fresh
// directory of its own.
template <typename Case>
struct Trial {
    std::string what;
    std::string dir;
    host::Replace replace;
    const Case& c;
};

// Every case on every place by every way of replacing, each directory made.
template <typename Case, std::size_t N>
std::vector<Trial<Case>> trials(const std::vector<Place>& places, const Case (&cases)[N])
{
    std::vector<Trial<Case>> out;
    for (const Place& place : places) {
        for (const auto& [how, replace] : replaces) {
            for (std::size_t i = 0; i < N; ++i) {
                const std::string dir = place.dir + "/" + how + "-" + std::to_string(i);
                fs::create_directory(dir);
                out.push_back(
                    {place.what + ", " + how + ", " + cases[i].what, dir, replace, cases[i]});
            }
        }
    }
    return out;
}

// Writes `text` to `path` whole, replacing as `replace` says.
bool replace_with(const std::string& path, const std::string& text, host::Replace replace,
                  std::string& error)
{
    host::OutputFile out;
    if (out.open(path, error, replace) != host::OutputFile::Opened::ok) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out.stream()) == text.size();
    return out.commit(written ? nullptr : "short write", error);
}

TEST(OutputFile, TheNewFileTakesTheNameWholeThroughLinksAndNothingElseStays)
{
    // The table is laid out by hand, one case a row or two.
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // name, content
        std::vector<std::pair<std::string, std::string>> links; // name, target
        std::vector<std::pair<std::string, std::string>> hard;  // name, the file it links
        std::string path;                                        // written
        std::string target;                                      // where the new file lies
        std::vector<std::string> after;                          // the directory afterwards
        std::string other;                                       // a name keeping the old file
    } cases[] = {
        {"no old file", {}, {}, {}, "new.png", "new.png", {"new.png"}, ""},
        {"an old file", {{"old.png", "old"}}, {}, {}, "old.png", "old.png", {"old.png"}, ""},
        {"an old file through a link", {{"target.png", "old"}}, {{"link.png", "target.png"}}, {},
         "link.png", "target.png", {"link.png -> target.png", "target.png"}, ""},
        {"a link to no file yet", {}, {{"link.png", "made.png"}}, {},
         "link.png", "made.png", {"link.png -> made.png", "made.png"}, ""},
        // The other name keeps the old file, as after a rename.
        {"an old file with a second name", {{"old.png", "old"}}, {}, {{"kept.png", "old.png"}},
         "old.png", "old.png", {"kept.png", "old.png"}, "kept.png"},
    };
    // clang-format on
    const std::string text(50000, 'n');
    Cleanup cleanup{places()};
    for (const auto& [what, dir, replace, c] : trials(cleanup.places, cases)) {
        for (const auto& [name, content] : c.files) {
            write_text(dir + "/" + name, content);
        }
        for (const auto& [name, target] : c.links) {
            fs::create_symlink(target, dir + "/" + name);
        }
        for (const auto& [name, file] : c.hard) {
            fs::create_hard_link(dir + "/" + file, dir + "/" + name);
        }
        std::string error;
        EXPECT_TRUE(replace_with(dir + "/" + c.path, text, replace, error))
            << what << ": " << error;
        EXPECT_EQ(read_file(dir + "/" + c.target), text) << what;
        EXPECT_EQ(names_in(dir), c.after) << what;
        if (!c.other.empty()) {
            EXPECT_EQ(read_file(dir + "/" + c.other), "old") << what;
        }
    }
}

// A write that fails leaves the old file as it was and no temporary file beside it.
TEST(OutputFile, AFailedWriteLeavesTheOldFileWhole)
{
    enum class Fault { writer_gave_up, file_size_limit, directory_put_at_the_name };
    const struct {
        const char* what;
        Fault fault;
        std::string reason; // the end of the message
    } cases[] = {
        {"the writer gave up", Fault::writer_gave_up, "the picture could not be encoded"},
        {"a file-size limit", Fault::file_size_limit, "File too large"},
        // Put there after the file was opened: the exchange must not leave it moved aside.
        {"a directory put at the name", Fault::directory_put_at_the_name, "Is a directory"},
    };
    const std::string text(50000, 'n');
    Cleanup cleanup{places()};
    for (const auto& [what, dir, replace, c] : trials(cleanup.places, cases)) {
        const std::string path = dir + "/shot.png";
        write_text(path, "old");
        host::OutputFile out;
        std::string error;
        ASSERT_EQ(out.open(path, error, replace), host::OutputFile::Opened::ok) << what;
        struct rlimit saved = {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        if (c.fault == Fault::file_size_limit) {
            struct rlimit small = saved;
            small.rlim_cur = 16384;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        std::fwrite(text.data(), 1, text.size(), out.stream());
        if (c.fault == Fault::directory_put_at_the_name) {
            fs::remove(path);
            fs::create_directory(path);
        }
        const bool committed =
            out.commit(c.fault == Fault::writer_gave_up ? c.reason.c_str() : nullptr, error);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        EXPECT_FALSE(committed) << what;
        EXPECT_EQ(error, "cannot write '" + path + "': " + c.reason) << what;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"shot.png"}) << what;
        if (c.fault == Fault::directory_put_at_the_name) {
            EXPECT_TRUE(fs::is_directory(path)) << what;
        } else {
            EXPECT_EQ(read_file(path), "old") << what;
        }
    }
}

// While the file is replaced again and again, a reader opening the name finds one of the two
// contents whole every time, never a part of one or no file.
TEST(OutputFile, AReaderFindsTheOldFileOrTheNewOneWhole)
{
    const std::string a(65536, 'a');
    std::string b(40000, 'b');
    b[0] = 'B';
    Cleanup cleanup{places()};
    for (const Place& place : cleanup.places) {
        for (const auto& [how, replace] : replaces) {
            const std::string what = place.what + ", " + how;
            const std::string path = place.dir + "/" + how + ".png";
            write_text(path, a);
            std::atomic<bool> done{false};
            std::atomic<int> reads{0};
            int torn = 0;
            std::thread reader([&] {
                while (!done) {
                    const std::string got = read_file(path);
                    torn += got != a && got != b;
                    ++reads;
                }
            });
            // At least 300 replacements, and on until the reader has read 300 times (bounded).
            int replaced = 0;
            for (; replaced < 20000 && (replaced < 300 || reads < 300); ++replaced) {
                std::string error;
                if (!replace_with(path, replaced % 2 == 0 ? b : a, replace, error)) {
                    ADD_FAILURE() << what << ": " << error;
                    break;
                }
            }
            done = true;
            reader.join();
            EXPECT_GE(reads, 300) << what;
            EXPECT_EQ(torn, 0) << what << ", of " << reads << " reads";
        }
    }
}

// As root, in a sticky directory that all may write to (as /tmp): a link another user made
// there is not followed, whatever fs.protected_symlinks says, for any of the program's files;
// our own link is; a file replaced keeps its owner and permissions. The other user is
// `nobody`, through setpriv.
TEST(OutputFile, AnotherUsersLinkInASharedDirectoryIsNotFollowed)
{
    const struct passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr || ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root, the user nobody and setpriv";
    }
    enum class Made { their_link_to_our_file, their_link_to_a_device, our_link, their_file };
    const struct {
        const char* what;
        Made made;
        bool followed;
    } cases[] = {
        {"their link to our file", Made::their_link_to_our_file, false},
        {"their link to a device", Made::their_link_to_a_device, false},
        {"our own link", Made::our_link, true},
        {"their file", Made::their_file, true},
    };
    // The test's own directory, open for nobody to walk through, and the shared one in it.
    std::string top = "/tmp/edamaru-shared-XXXXXX";
    ASSERT_NE(::mkdtemp(top.data()), nullptr);
    Cleanup cleanup{{{"", top}}};
    ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
    const std::string as_nobody = "setpriv --reuid=" + std::to_string(nobody->pw_uid) +
                                  " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups ";
    const std::string text(5000, 't');
    for (const auto& [how, replace] : replaces) {
        for (const auto& c : cases) {
            const std::string what = std::string(how) + ", " + c.what;
            const std::string dir = top + "/" + how + "-" + std::to_string(&c - cases);
            const std::string shared = dir + "/shared";
            const std::string ours = dir + "/ours"; // root's, 0600
            const std::string name = shared + "/shot.png";
            fs::create_directories(shared);
            ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
            ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
            write_text(ours, "ours");
            ASSERT_EQ(::chmod(ours.c_str(), 0600), 0);
            switch (c.made) {
            case Made::their_link_to_our_file:
                ASSERT_EQ(std::system((as_nobody + "ln -s " + ours + " " + name).c_str()), 0);
                break;
            case Made::their_link_to_a_device:
                ASSERT_EQ(std::system((as_nobody + "ln -s /dev/null " + name).c_str()), 0);
                break;
            case Made::our_link:
                fs::create_symlink(ours, name);
                break;
            case Made::their_file:
                ASSERT_EQ(std::system(
                              (as_nobody + "sh -c 'umask 027; echo theirs >" + name + "'").c_str()),
                          0);
                break;
            }
            std::string error;
            const bool written = replace_with(name, text, replace, error);
            host::Trace trace;
            std::string trace_error;
            const bool traced = trace.open(name, trace_error);
            trace.close();
            const std::string refused =
                "cannot write '" + name + "': " + std::string(host::untrusted_link);
            EXPECT_EQ(written, c.followed) << what << ": " << error;
            EXPECT_EQ(traced, c.followed) << what << ": " << trace_error;
            if (!c.followed) {
                EXPECT_EQ(error, refused) << what;
                EXPECT_EQ(trace_error, "edamaru: PC98_TRACE: " + refused) << what;
                EXPECT_EQ(read_file(ours), "ours") << what;
            }
            // The file written, or ours untouched, has the owner and permissions it had.
            const std::string file = c.made == Made::their_file ? name : ours;
            struct stat st;
            ASSERT_EQ(::stat(file.c_str(), &st), 0) << what;
            EXPECT_EQ(st.st_uid, c.made == Made::their_file ? nobody->pw_uid : 0u) << what;
            EXPECT_EQ(st.st_mode & 0777, c.made == Made::their_file ? 0640u : 0600u) << what;
        }
    }
}

} // namespace
