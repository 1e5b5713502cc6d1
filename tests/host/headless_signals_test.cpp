// Signals to the real program running headless: SIGINT is the STOP key, SIGTERM and SIGHUP end
// it cleanly; keys come through a pipe, the mirrored text screen is watched on another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The program as a child process: keys written to its standard input, its standard output
// read back, PC98_* settings of the test's own (the caller's are dropped).
class Running {
public:
    Running(const std::vector<std::string>& settings)
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "PC98_", 5) != 0) {
                env.emplace_back(*e);
            }
        }
        env.insert(env.end(), settings.begin(), settings.end());
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            char* argv[] = {const_cast<char*>(EDAMARU_BINARY), nullptr};
            ::execve(EDAMARU_BINARY, argv, envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        keys_ = in[1];
        screen_ = out[0];
    }

    ~Running()
    {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(keys_);
        ::close(screen_);
    }

    void type(const std::string& keys)
    {
        ASSERT_EQ(::write(keys_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Reads the mirrored text screen until it holds `text`; false after 20 seconds.
    bool shows(const std::string& text)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (shown_.find(text) == std::string::npos) {
            struct pollfd p = {screen_, POLLIN, 0};
            if (std::chrono::steady_clock::now() > until || ::poll(&p, 1, 100) < 0) {
                return false;
            }
            char buf[4096];
            if (p.revents != 0) {
                const ssize_t n = ::read(screen_, buf, sizeof buf);
                if (n <= 0) {
                    return false;
                }
                shown_.append(buf, static_cast<std::size_t>(n));
            }
        }
        return true;
    }

    void signal(int sig)
    {
        ::kill(pid_, sig);
    }

    // The exit status, or -1 when the program has not ended within 20 seconds.
    int status()
    {
        for (int i = 0; i < 2000 && status_ < 0; ++i) {
            int st = 0;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
            } else {
                ::poll(nullptr, 0, 10);
            }
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int keys_ = -1;
    int screen_ = -1;
    int status_ = -1;
    std::string shown_;
};

std::string trace_path()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return ::testing::TempDir() + "edamaru-" + name + ".trace";
}

std::vector<std::string> read_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) {
        lines.push_back(l);
    }
    return lines;
}

long count_of(const std::vector<std::string>& t, const std::string& prefix)
{
    return std::count_if(t.begin(), t.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

std::vector<std::string> tail(const std::vector<std::string>& t, std::size_t n)
{
    return {t.end() - static_cast<std::ptrdiff_t>(std::min(n, t.size())), t.end()};
}

// The end of the prompt line as the headless mirror shows it, in UTF-8.
const std::string prompt_end = "\xef\xbc\x88\xef\xbc\x91\xef\xbc\x95\xe4\xbb\xa5\xe4\xb8\x8b"
                               "\xef\xbc\x89"; // "（１５以下）"

const std::string prompt_trace =
    "cprintf 8e7d82cc8e9f909482f093fc97cd82b982e6814881698250825488c889ba816a";

std::vector<std::string> restorations()
{
    return {"setvect 0 original", "setvect 4 original", "setvect 5 original",
            "setvect 6 original"};
}

// Starts an order-15 drawing at 2000 lines a second (a minute's worth) and returns once it runs:
// the reply's line end reaches the screen at the drawing's first look at the host.
void start_paced_drawing(Running& p)
{
    ASSERT_TRUE(p.shows(prompt_end));
    p.type("15\n");
    ASSERT_TRUE(p.shows(prompt_end + "15\n"));
}

TEST(HeadlessSignals, InterruptStopsAPacedDrawing)
{
    const std::string path = trace_path();
    Running p({"PC98_DISPLAY=headless", "PC98_TRACE=" + path, "PC98_LINE_RATE=2000"});
    start_paced_drawing(p);
    p.signal(SIGINT);
    ASSERT_EQ(p.status(), 1);

    const auto t = read_lines(path);
    const long lines = count_of(t, "line ");
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines, 131068);
    // The graphics go off, then the half-second pause between the two rewinds, then the end.
    std::vector<std::string> ending = {"stop-key",     "setvect 6 original", "closegraph",
                                       "rewind stdin", "delay 500",          "rewind stdin",
                                       "exit 1"};
    for (const std::string& r : restorations()) {
        ending.push_back(r);
    }
    EXPECT_EQ(tail(t, ending.size()), ending);
}

TEST(HeadlessSignals, InterruptAtThePromptDoesNothing)
{
    const std::string path = trace_path();
    Running p({"PC98_DISPLAY=headless", "PC98_TRACE=" + path});
    ASSERT_TRUE(p.shows(prompt_end));
    p.type("1");
    ASSERT_TRUE(p.shows(prompt_end + "1"));
    p.signal(SIGINT);
    p.type("2\nn");
    ASSERT_EQ(p.status(), 1);

    const auto t = read_lines(path);
    const auto stop = std::find(t.begin(), t.end(), "stop-key");
    ASSERT_NE(stop, t.end());
    EXPECT_EQ(*(stop - 1), prompt_trace);
    EXPECT_EQ(*(stop + 1), "gets 3132"); // the key typed before STOP is still in the reply
    EXPECT_EQ(count_of(t, "line "), 16380); // the whole order-12 tree
    std::vector<std::string> ending = {"getch 110", "closegraph", "exit 1"};
    for (const std::string& r : restorations()) {
        ending.push_back(r);
    }
    EXPECT_EQ(tail(t, ending.size()), ending);
}

struct Ending {
    const char* name;
    int signal;
    bool drawing; // during a paced drawing, or while the prompt waits
};

void PrintTo(const Ending& e, std::ostream* os)
{
    *os << e.name;
}

class HeadlessEndingSignals : public ::testing::TestWithParam<Ending> {};

TEST_P(HeadlessEndingSignals, EndCleanlyWithTheSignalsStatus)
{
    const Ending e = GetParam();
    const std::string path = trace_path();
    Running p({"PC98_DISPLAY=headless", "PC98_TRACE=" + path, "PC98_LINE_RATE=2000"});
    if (e.drawing) {
        start_paced_drawing(p);
    } else {
        ASSERT_TRUE(p.shows(prompt_end));
    }
    p.signal(e.signal);
    ASSERT_EQ(p.status(), 128 + e.signal);

    const auto t = read_lines(path);
    std::vector<std::string> ending = {"exit " + std::to_string(128 + e.signal)};
    for (const std::string& r : restorations()) {
        ending.push_back(r);
    }
    ASSERT_GT(t.size(), ending.size());
    EXPECT_EQ(tail(t, ending.size()), ending);
    if (e.drawing) {
        EXPECT_GT(count_of(t, "line "), 0);
        EXPECT_LT(count_of(t, "line "), 131068);
    } else {
        EXPECT_EQ(t[t.size() - ending.size() - 1], prompt_trace);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessEndingSignals,
                         ::testing::Values(Ending{"TermWhileDrawing", SIGTERM, true},
                                           Ending{"TermWhileWaiting", SIGTERM, false},
                                           Ending{"HangupWhileDrawing", SIGHUP, true},
                                           Ending{"HangupWhileWaiting", SIGHUP, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
