// The real binary's command line: --help, --version, and every other argument refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/process/settings.h"
#include "tests/support/run.h"
#include "tests/support/settings.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<std::string> files; // what the run left in its directory
};

// Runs the program with `args` in a fresh directory, standard input a pipe holding `keys`
// (so that it would run headless if it went on), with a trace and a snapshot asked for;
// standard output goes to `out_path` when one is given.
Outcome run_with(const std::vector<std::string>& args, const std::string& out_path = "")
{
    const std::string dir = testing_support::temp_dir();
    int keys[2];
    EXPECT_EQ(::pipe(keys), 0);
    // The keys go into the pipe before the program starts (they fit its buffer): a program
    // that ends at once (--help) must not leave the write to meet a closed pipe (SIGPIPE).
    const std::string typed = "3\rn";
    EXPECT_EQ(::write(keys[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ::close(keys[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(keys[0], 0);
        ::close(keys[0]);
        const std::string out = out_path.empty() ? dir + "/out" : out_path;
        const int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fe = ::open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fo < 0 || fe < 0 || ::chdir(dir.c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(fo, 1);
        ::dup2(fe, 2);
        ::setenv("PC98_DISPLAY", "headless", 1);
        ::setenv("PC98_TRACE", "trace", 1);
        ::setenv("PC98_SNAPSHOT", "shot.png", 1);
        std::vector<char*> argv = {const_cast<char*>(EDAMARU_BINARY)};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(keys[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    Outcome o;
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    o.out = testing_support::read_file(dir + "/out");
    o.err = testing_support::read_file(dir + "/err");
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name != "out" && name != "err") {
            o.files.push_back(name);
        }
    }
    return o;
}

using testing_support::setting_names;

TEST(CommandLine, HelpVersionAndEverythingElse)
{
    const std::string see = " (see 'edamaru --help')\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out; // the start of standard output
        std::string err; // all of standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: edamaru [-h | --help | --version]\n\nedamaru draws", ""},
        {{"-h"}, 0, "Usage: edamaru [-h | --help | --version]\n\nedamaru draws", ""},
        {{"-h", "extra"}, 2, "", "edamaru: unexpected argument 'extra' after -h" + see},
        {{"--version"}, 0, "edamaru " EDAMARU_VERSION "\n", ""},
        {{"-x"}, 2, "", "edamaru: unknown argument '-x'" + see},
        {{"foo"}, 2, "", "edamaru: unknown argument 'foo'" + see},
        {{"--help", "extra"}, 2, "", "edamaru: unexpected argument 'extra' after --help" + see},
        {{"--version", "--help"},
         2,
         "",
         "edamaru: unexpected argument '--help' after --version" + see},
        {{"foo", "--help"}, 2, "", "edamaru: unknown argument 'foo'" + see},
        {{"-H"}, 2, "", "edamaru: unknown argument '-H'" + see},
        {{"--"}, 2, "", "edamaru: unknown argument '--'" + see},
        {{""}, 2, "", "edamaru: unknown argument ''" + see},
        {{"--HELP"}, 2, "", "edamaru: unknown argument '--HELP'" + see},
        {{"--help="}, 2, "", "edamaru: unknown argument '--help='" + see},
        // An argument cannot drive the terminal the error goes to: controls, C1 controls as
        // UTF-8, stray bytes and backslashes are shown escaped; text stays text.
        {{"\x1b]0;owned\x07"}, 2, "", "edamaru: unknown argument '\\x1b]0;owned\\x07'" + see},
        {{"\xc2\x9b"
          "31m"},
         2,
         "",
         "edamaru: unknown argument '\\xc2\\x9b31m'" + see},
        {{"a\\b\xff"}, 2, "", "edamaru: unknown argument 'a\\\\b\\xff'" + see},
        {{"木ア"}, 2, "", "edamaru: unknown argument '木ア'" + see},
        {{std::string(300, 'y')},
         2,
         "",
         "edamaru: unknown argument '" + std::string(200, 'y') + "'..." + see},
    };
    for (const Case& c : cases) {
        const std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        const Outcome o = run_with(c.args);
        EXPECT_EQ(o.status, c.status) << name;
        EXPECT_EQ(o.out.substr(0, c.out.size()), c.out) << name;
        if (c.out.empty()) {
            EXPECT_EQ(o.out, "") << name;
        }
        EXPECT_EQ(o.err, c.err) << name;
        // Nothing is shown or written before the command line is taken: no mirror, no trace,
        // no snapshot.
        EXPECT_TRUE(o.files.empty()) << name << ": " << o.files.front();
    }
}

TEST(CommandLine, HelpNamesEverySettingAndFitsATerminal)
{
    const Outcome o = run_with({"--help"});
    ASSERT_EQ(o.status, 0);
    for (const std::string& name : setting_names()) {
        EXPECT_NE(o.out.find(name + "="), std::string::npos) << name;
    }
    std::size_t at = 0;
    while (at < o.out.size()) {
        const std::size_t end = o.out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the help ends in the middle of a line";
        const std::string line = o.out.substr(at, end - at);
        std::size_t columns = 0; // characters: UTF-8 continuation bytes take no column
        for (const char ch : line) {
            columns += (static_cast<unsigned char>(ch) & 0xc0) != 0x80;
        }
        EXPECT_LT(columns, 80u) << line;
        at = end + 1;
    }
}

TEST(CommandLine, NoArgumentsRunTheProgramAndAWriteErrorIsReported)
{
    const Outcome run = run_with({});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.files, std::vector<std::string>{}); // the trace and the snapshot
    const Outcome full = run_with({"--help"}, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "edamaru: standard output: No space left on device\n");
}

} // namespace
