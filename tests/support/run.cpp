// Running the real program as a child process for whole-program tests.
#include "tests/support/run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <thread>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Starts programs as child processes with chosen descriptors, signals, limits and environment, and
// gathers what they leave behind. A run goes from start_program, which sets up pipes, FIFOs or a
// pseudo-terminal before forking, through optional typing and waiting, to finish_program, which
// reaps the child and reads its files. The Child struct carries the descriptors and the reader
// thread between those steps, so each started Child has to reach finish_program. Process is a
// separate, simpler wrapper over the same spawn, for other commands.
std::string make_dir(const std::string& tmpl)
{
    // mkdtemp writes the chosen name over the X's, so it needs a copy it may change.
    std::string path = tmpl;
    if (::mkdtemp(path.data()) == nullptr) {
        std::abort();
    }
    return path;
}

// One directory for all that a test process's runs leave behind, removed when it ends, so
// that results (snapshots among them) stay readable for the whole test. Only by the process
// that made it: a forked child that exits (a death test) must not take it away.
struct Scratch {
    std::string path;
    // Taken when the object is built, so a process forked later compares unequal in the
    // destructor.
    pid_t owner = ::getpid();
    Scratch()
    {
        const char* base = std::getenv("TMPDIR");
        path = make_dir(std::string(base != nullptr ? base : "/tmp") + "/edamaru-test-XXXXXX");
    }
    ~Scratch()
    {
        if (::getpid() != owner) {
            return;
        }
        // The overload with an error code reports a failed removal there instead of throwing out
        // of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

std::string temp_dir()
{
    // Built at the first call and destroyed at normal process exit, which is when the runs'
    // directories go.
    static Scratch scratch;
    return make_dir(scratch.path + "/run-XXXXXX");
}

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

namespace {

// A terminal's modes as `stty -g` writes them: the four flag words and the control characters.
std::string modes_of(int fd)
{
    struct termios t;
    if (::tcgetattr(fd, &t) != 0) {
        return "unreadable";
    }
    char buf[32];
    std::string s;
    for (const tcflag_t f : {t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag}) {
        std::snprintf(buf, sizeof buf, "%x:", static_cast<unsigned>(f));
        s += buf;
    }
    for (const cc_t c : t.c_cc) {
        std::snprintf(buf, sizeof buf, "%x:", static_cast<unsigned>(c));
        s += buf;
    }
    return s;
}

// Fills a pipe until it takes no more; returns how much went in.
std::size_t fill_pipe(int fd)
{
    // The flags belong to the open pipe end, which a child's duplicate shares; they are put back
    // so that the program meets a blocking pipe.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    static const char block[4096] = {};
    std::size_t n = 0;
    // Ends when a write would block. A pipe of 65536 bytes takes 16 blocks of 4096, and the 17th
    // write fails.
    for (ssize_t w; (w = ::write(fd, block, sizeof block)) > 0;) {
        n += static_cast<std::size_t>(w);
    }
    ::fcntl(fd, F_SETFL, flags);
    return n;
}

// Everything a pipe holds now, without waiting.
std::string drain_pipe(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string s;
    char buf[4096];
    // Stops both at the end of the data and when an open but empty pipe would make the read wait.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

} // namespace

// Reads what a program writes on its terminal into its `out` file, and answers the
// device-attributes query as the terminal under test would.
struct ScreenReader {
    int master = -1;
    std::string path;
    std::string answer;
    int answer_delay_ms = 0;
    // Set by finish_program on the test's thread and read by the reader's own, hence atomic.
    std::atomic<bool> stop{false};
    std::thread thread;

    void run()
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // All output so far is kept, so a query split between two reads is still found.
        std::string seen;
        std::size_t answered = 0;
        int due = 0; // answers to write, when `answer_at` has come
        // One due time serves all pending answers: a further query before it comes moves it back
        // for the earlier ones too.
        auto answer_at = std::chrono::steady_clock::now();
        for (;;) {
            if (due > 0 && std::chrono::steady_clock::now() >= answer_at) {
                for (; due > 0; --due) {
                    [[maybe_unused]] const ssize_t w =
                        ::write(master, answer.data(), answer.size());
                }
            }
            struct pollfd p = {master, POLLIN, 0};
            // Loaded before the poll, so that a stop asked for in the meantime still gets one more
            // look at the terminal. Once stopping, the loop polls without waiting and leaves only
            // when nothing more is there to read, which keeps the program's last output.
            const bool stopping = stop.load();
            // The 20 ms limit lets the loop notice a due answer or a stop while the program is
            // silent.
            const int ready = ::poll(&p, 1, stopping ? 0 : 20);
            if (ready <= 0) {
                if (stopping) {
                    break;
                }
                continue;
            }
            char buf[65536];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) {
                if (stopping) {
                    break;
                }
                ::usleep(10000);
                continue;
            }
            std::fwrite(buf, 1, static_cast<std::size_t>(n), f);
            // Flushed at every read because wait_for_output looks for its text in this file while
            // the program runs.
            std::fflush(f);
            seen.append(buf, static_cast<std::size_t>(n));
            for (std::size_t q; (q = seen.find("\033[c", answered)) != std::string::npos;) {
                // Moves past the three bytes of the query, so each one is counted once.
                answered = q + 3;
                if (!answer.empty()) {
                    ++due;
                    answer_at = std::chrono::steady_clock::now() +
                                std::chrono::milliseconds(answer_delay_ms);
                }
            }
        }
        std::fclose(f);
    }
};

bool wait_until_catching(const Child& c, int sig)
{
    for (int i = 0; i < 2000; ++i) {
        std::istringstream status(read_file("/proc/" + std::to_string(c.pid) + "/status"));
        for (std::string line; std::getline(status, line);) {
            // The line holds a hexadecimal mask in which signal n is bit n - 1. For SIGINT, 2, a
            // mask ending in 2 shifted right by 1 leaves bit 0 set.
            if (line.rfind("SigCgt:", 0) == 0 &&
                ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1) != 0) {
                return true;
            }
        }
        ::usleep(10000);
    }
    return false;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>* env,
            const std::function<void()>& in_child)
{
    // The parent gets the pid, or -1 when the fork failed. The child either becomes the new
    // program or leaves through _exit, which skips the exit handlers and stdio buffers it copied
    // from the test process.
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    in_child();
    // The exec calls want a null-terminated array of pointers; these point into the caller's
    // strings, which stay alive until the exec.
    std::vector<char*> a;
    for (const std::string& s : argv) {
        a.push_back(const_cast<char*>(s.c_str()));
    }
    a.push_back(nullptr);
    if (env == nullptr) {
        ::execvp(a[0], a.data());
    } else {
        std::vector<char*> e;
        for (const std::string& s : *env) {
            e.push_back(const_cast<char*>(s.c_str()));
        }
        e.push_back(nullptr);
        ::execvpe(a[0], a.data(), e.data());
    }
    ::_exit(127);
}

void Process::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::string& dir, const std::string& in, const std::string& out,
                    const std::string& err, int keep_fd, int err_fd)
{
    // The child changes directory before it opens the files, so relative paths are taken from
    // `dir`. A directory or file that cannot be opened ends it with 127, the same status as a
    // command that cannot be run.
    pid = spawn(argv, &env, [&] {
        ::setpgid(0, 0);
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
            ::_exit(127);
        }
        const int fi = ::open(in.c_str(), O_RDONLY);
        const int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fe =
            err_fd >= 0 ? err_fd : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fi < 0 || fo < 0 || fe < 0) {
            ::_exit(127);
        }
        if (keep_fd >= 0) {
            ::dup2(keep_fd, 3);
        }
        ::dup2(fi, 0);
        ::dup2(fo, 1);
        ::dup2(fe, 2);
    });
}

int Process::wait(std::chrono::milliseconds limit)
{
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            // Kills and reaps the child, so a timeout leaves no process behind.
            stop();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child has been reaped and its pid may be reused; -1 keeps a later stop, or the
    // destructor, from signalling a stranger.
    pid = -1;
    // A child ended by SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Process::running() const
{
    return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0;
}

void Process::stop()
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Makes a second call do nothing, such as the destructor's after an explicit stop.
        pid = -1;
    }
}

// Sets up every channel before the fork, as the child inherits them, then closes the parent's
// copies of the program's ends. The keys are typed last, when the reader thread of a `screen` run
// is already collecting output.
Child start_program(const Run& run)
{
    Child c;
    c.dir = temp_dir();
    const std::string out_path = c.dir + "/out";
    const std::string err_path = c.dir + "/err";
    const std::string trace_path = c.dir + "/trace";
    if (run.snapshot) {
        c.snapshot = c.dir + "/snapshot.png";
    }
    int in[2] = {-1, -1}; // the program's end first, then ours
    if (run.terminal || run.screen) {
        struct winsize size = {};
        size.ws_col = static_cast<unsigned short>(run.cols);
        size.ws_row = static_cast<unsigned short>(run.rows);
        // The pixel size is that of the whole window: 100 columns of 8 and 40 rows of 16 give 800
        // x 640.
        size.ws_xpixel = static_cast<unsigned short>(run.cols * run.cell_width);
        size.ws_ypixel = static_cast<unsigned short>(run.rows * run.cell_height);
        if (::openpty(&in[1], &in[0], nullptr, nullptr, &size) != 0) {
            std::abort();
        }
        // Read before the program starts, for comparison with the modes it leaves.
        c.modes_before = modes_of(in[0]);
    } else if (::pipe(in) != 0) {
        std::abort();
    }
    int keys_pipe[2] = {-1, -1}; // the program's end first, then ours
    if (run.screen && run.keys_piped && ::pipe(keys_pipe) != 0) {
        std::abort();
    }
    // One pipe serves both the broken and the stuck output; what sets them apart is whether the
    // parent keeps the reading end. Close-on-exec drops these two descriptors at the exec, while
    // copies made with dup2 stay open.
    int reader[2];
    if (::pipe2(reader, O_CLOEXEC) != 0) {
        std::abort();
    }
    if (run.out == Out::stuck_pipe) {
        fill_pipe(reader[1]);
    }
    if (run.trace_fifo) {
        if (::mkfifo(trace_path.c_str(), 0644) != 0) {
            std::abort();
        }
        // The reader has to come first: a non-blocking open for writing fails on a FIFO without
        // one. Kept open, it also holds the filling in place after the filler is closed and lets
        // the program open the FIFO without waiting.
        c.trace_reader = ::open(trace_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int filler = ::open(trace_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // Remembered so that finish_program can cut the filling off the front of the trace.
        c.trace_filling = fill_pipe(filler);
        ::close(filler);
    }
    if (run.trace_pipe) {
        if (::mkfifo(trace_path.c_str(), 0644) != 0) {
            std::abort();
        }
        c.trace_reader = ::open(trace_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Shrunk to a page so that the program is soon held up when the test does not read.
        if (::fcntl(c.trace_reader, F_SETPIPE_SZ, 4096) < 0) {
            std::abort();
        }
    }
    std::vector<std::string> argv = run.command;
    if (argv.empty()) {
        argv = {run.binary.empty() ? EDAMARU_BINARY : run.binary};
    }
    // A null environment makes spawn use the child's own, so the setenv calls in here reach the
    // program. With a terminal, setsid comes first because only a session leader without a
    // controlling terminal can take one.
    const pid_t pid = spawn(argv, nullptr, [&] {
        // A process group of its own, as a shell's job, and the signal dispositions of one.
        if (run.terminal || run.screen) {
            ::setsid();
            ::ioctl(in[0], TIOCSCTTY, 0);
        } else {
            ::setpgid(0, 0);
        }
        // Ignored signals stay ignored across an exec, and this function itself sets SIGPIPE to
        // ignored in the test process, so a later run would inherit that.
        for (const int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
            ::signal(sig, SIG_DFL);
        }
        // After the reset, so that the signals a test lists stay ignored.
        for (const int sig : run.ignored) {
            ::signal(sig, SIG_IGN);
        }
        // A program that crashes on purpose or by a test's signal writes no core file.
        const struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (run.file_size_limit > 0) {
            const rlim_t limit = static_cast<rlim_t>(run.file_size_limit);
            const struct rlimit fsize = {limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &fsize);
        }
        if (run.in == In::keys) {
            ::dup2(keys_pipe[0] >= 0 ? keys_pipe[0] : in[0], 0);
        } else {
            const int fd = run.in == In::directory ? ::open("/", O_RDONLY | O_DIRECTORY)
                                                   : ::open("/dev/null", O_WRONLY);
            ::dup2(fd, 0);
            ::close(fd);
        }
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(run.err == Out::broken_pipe ? reader[1] : err, 2);
        ::close(err);
        // Comes after standard error was pointed at its file and replaces it, so a `screen` run's
        // error text lands in `out`. TERM is set here, ahead of the run's own settings, so those
        // can change it.
        if (run.screen) {
            ::dup2(in[0], 1);
            ::dup2(in[0], 2);
            ::setenv("TERM", "xterm", 1);
        } else if (run.out == Out::file) {
            const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::close(out);
        } else if (run.out == Out::broken_pipe || run.out == Out::stuck_pipe) {
            ::dup2(reader[1], 1);
        } else if (run.out == Out::full) {
            const int out = ::open("/dev/full", O_WRONLY);
            ::dup2(out, 1);
            ::close(out);
        } else {
            ::close(1);
        }
        // Only after standard output is in place, since this copies whatever descriptor 1 is by
        // now; both then share one file position.
        if (run.err_to_out) {
            ::dup2(1, 2);
        }
        ::close(reader[0]);
        ::close(reader[1]);
        // Skips -1 and the standard descriptors just installed. Closing the parent's ends matters:
        // a child holding the writing end of its own input pipe would wait for an end of input
        // that cannot come.
        for (const int fd : {in[0], in[1], keys_pipe[0], keys_pipe[1]}) {
            if (fd > 2) {
                ::close(fd);
            }
        }
        ::setenv("PC98_DISPLAY", "headless", 1);
        ::setenv("PC98_TRACE", trace_path.c_str(), 1);
        if (run.snapshot) {
            ::setenv("PC98_SNAPSHOT", c.snapshot.c_str(), 1);
        }
        // Applied last, so a test's setting overrides the ones above. A value "{dir}/log" becomes
        // the run's directory followed by "/log".
        for (const auto& [name, value] : run.env) {
            std::string v = value;
            for (std::size_t at; (at = v.find("{dir}")) != std::string::npos;) {
                v.replace(at, 5, c.dir);
            }
            ::setenv(name.c_str(), v.c_str(), 1);
        }
    });
    // The thread starts after the fork, so the child is not forked while it runs. It holds a plain
    // pointer to the reader, which stays valid when the Child is copied or returned because the
    // shared pointer keeps the object in one place.
    if (run.screen) {
        c.screen = std::make_shared<ScreenReader>();
        c.screen->master = in[1];
        c.screen->path = out_path;
        c.screen->answer = run.answer;
        c.screen->answer_delay_ms = run.answer_delay_ms;
        c.screen->thread = std::thread([r = c.screen.get()] { r->run(); });
    }
    if (run.terminal || run.screen) {
        // The program's side stays open here so that its modes and unread input can still be
        // looked at after the program has gone.
        c.terminal = in[0];
    } else {
        ::close(in[0]);
    }
    if (keys_pipe[0] >= 0) {
        ::close(keys_pipe[0]);
        c.keys_piped = true;
    }
    // Nobody reads a broken pipe's other end; a stuck one's is kept open to the end.
    if (run.out == Out::stuck_pipe) {
        c.stuck_reader = reader[0];
    } else {
        ::close(reader[0]);
    }
    ::close(reader[1]);
    c.pid = pid;
    // The separate key pipe when there is one, otherwise the input pipe's writing end or the
    // terminal's master.
    c.keys = keys_pipe[1] >= 0 ? keys_pipe[1] : in[1];
    c.key_pause_ms = run.key_pause_ms;
    // The program may end before it has read everything; a closed pipe is not our failure.
    ::signal(SIGPIPE, SIG_IGN);
    type_keys(c, run.keys);
    return c;
}

void type_keys(const Child& c, const std::string& keys)
{
    std::size_t done = 0;
    while (done < keys.size()) {
        // With a pause, "15" takes two writes with a pause before each; without one, everything
        // left is offered at once and a partial write goes round again.
        const std::size_t chunk = c.key_pause_ms > 0 ? 1 : keys.size() - done;
        if (c.key_pause_ms > 0) {
            ::usleep(static_cast<useconds_t>(c.key_pause_ms) * 1000);
        }
        const ssize_t w = ::write(c.keys, keys.data() + done, chunk);
        // Keys that can no longer be delivered are dropped without an error, as when the program
        // has already ended.
        if (w <= 0) {
            break;
        }
        done += static_cast<std::size_t>(w);
    }
}

namespace {

// Waits until the file at `path` holds `text`; false after 20 seconds.
bool wait_for_file(const std::string& path, const std::string& text)
{
    for (int i = 0; i < 2000; ++i) {
        // The whole file is read again each time, so text that arrives in several writes is still
        // found.
        if (read_file(path).find(text) != std::string::npos) {
            return true;
        }
        ::usleep(10000);
    }
    return false;
}

} // namespace

bool wait_for_output(const Child& c, const std::string& text)
{
    return wait_for_file(c.dir + "/out", text);
}

bool wait_for_trace(const Child& c, const std::string& text)
{
    return wait_for_file(c.dir + "/trace", text);
}

bool read_trace(Child& c, const std::string& text)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool opened = false; // the program has opened the FIFO: a read of nothing is then its end
    while (std::chrono::steady_clock::now() < give_up) {
        // Looks at what earlier calls took as well, so text already read succeeds at once.
        if (!text.empty() && c.trace_read.find(text) != std::string::npos) {
            return true;
        }
        // The wait is cut at 100 ms so that the overall deadline is checked even when nothing
        // arrives.
        struct pollfd p = {c.trace_reader, POLLIN, 0};
        ::poll(&p, 1, 100);
        char buf[4096];
        const ssize_t n = ::read(c.trace_reader, buf, sizeof buf);
        if (n > 0) {
            c.trace_read.append(buf, static_cast<std::size_t>(n));
            opened = true;
        } else if (n == 0 && (opened || (p.revents & POLLHUP) != 0)) {
            // At the end of the trace, only a caller who asked for the end has got what it wanted.
            return text.empty();
        }
    }
    return false;
}

// What is left in a terminal's input queue, read without waiting. The terminal is switched to
// byte-by-byte reading for it, which keeps what the queue holds.
std::string unread_input(int terminal)
{
    struct termios t;
    if (::tcgetattr(terminal, &t) != 0) {
        return {};
    }
    // In line mode a read would give only completed lines, leaving out keys typed without a
    // return.
    t.c_lflag &= static_cast<tcflag_t>(~ICANON);
    // With both at zero, a read returns at once when the queue is empty, which ends the loop
    // below.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(terminal, TCSANOW, &t);
    std::string left;
    char buf[512];
    for (ssize_t n; (n = ::read(terminal, buf, sizeof buf)) > 0;) {
        left.append(buf, static_cast<std::size_t>(n));
    }
    return left;
}

Result finish_program(Child& c)
{
    // Closing a key pipe gives the program its end of input. Closing a terminal's master would
    // instead hang the terminal up, so that waits until the program has ended.
    if (c.terminal < 0 || c.keys_piped) {
        ::close(c.keys);
        c.keys = -1;
    }
    int status = 0;
    for (int waited = 0; ::waitpid(c.pid, &status, WNOHANG) == 0; waited += 10) {
        // Sleeps of 10 ms add up to the 30 seconds; the kill is followed by a blocking wait, so
        // `status` is filled in either way.
        if (waited >= 30000) {
            ::kill(c.pid, SIGKILL);
            ::waitpid(c.pid, &status, 0);
            break;
        }
        ::usleep(10000);
    }
    // Joined only after the program has ended, so the reader can drain the terminal before the
    // `out` file is read below.
    if (c.screen) {
        c.screen->stop = true;
        c.screen->thread.join();
    }
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.killed_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Signal 0 only tests for existence. The program leads its own group and has been reaped by
    // now, so a group that still exists means a descendant is left.
    r.group_gone = ::kill(-c.pid, 0) != 0 && errno == ESRCH;
    // Modes and unread bytes are taken before either side of the terminal is closed. With
    // `keys_piped`, `keys` was the pipe closed above, so the master comes from the reader, which
    // is why that is released only afterwards.
    if (c.terminal >= 0) {
        r.modes_before = c.modes_before;
        r.modes_after = modes_of(c.terminal);
        r.unread = unread_input(c.terminal);
        ::close(c.terminal);
        ::close(c.keys_piped ? c.screen->master : c.keys);
        c.terminal = -1;
        c.keys = -1;
    }
    c.screen.reset();
    if (c.stuck_reader >= 0) {
        ::close(c.stuck_reader);
        c.stuck_reader = -1;
    }
    r.dir = c.dir;
    r.out = read_file(c.dir + "/out");
    r.err = read_file(c.dir + "/err");
    if (c.trace_reader >= 0) {
        const std::string got = c.trace_read + drain_pipe(c.trace_reader);
        // Drops the filling: with 65536 bytes of it and 65600 read, the last 64 are the trace. The
        // min keeps substr from throwing when less than the filling was read.
        std::istringstream t(got.substr(std::min(c.trace_filling, got.size())));
        for (std::string line; std::getline(t, line);) {
            r.trace.push_back(line);
        }
        ::close(c.trace_reader);
        c.trace_reader = -1;
    } else {
        r.trace = read_lines(c.dir + "/trace");
    }
    r.snapshot = c.snapshot;
    return r;
}

Result run_program(const Run& run)
{
    Child c = start_program(run);
    return finish_program(c);
}

std::vector<std::string> stray_files(const Result& r)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(r.dir.c_str()); d != nullptr) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            // The names a run writes by itself are left out, whether `trace` is a file or a FIFO;
            // a directory that cannot be opened gives an empty list.
            if (n != "." && n != ".." && n != "out" && n != "err" && n != "trace" &&
                n != "snapshot.png") {
                names.push_back(n);
            }
        }
        ::closedir(d);
    }
    return names;
}

std::vector<std::string> read_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream t(read_file(path));
    // A final newline adds no empty entry: "a\nb\n" gives two lines, and so does "a\nb".
    for (std::string line; std::getline(t, line);) {
        lines.push_back(line);
    }
    return lines;
}

long count_prefixed(const std::vector<std::string>& lines, const std::string& prefix)
{
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

std::vector<std::string> last_lines(const std::vector<std::string>& lines, std::size_t n)
{
    // Capped at the size so the range cannot start before the first line: asking for 5 of 3 lines
    // gives 3.
    return {lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end()};
}

} // namespace testing_support
