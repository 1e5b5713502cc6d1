// Running the real program as a child process for whole-program tests.
#include "tests/support/run.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

std::string make_dir(const std::string& tmpl)
{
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
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

std::string temp_dir()
{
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
    int in[2];
    if (::pipe(in) != 0) {
        std::abort();
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::close(in[1]);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setenv("PC98_DISPLAY", "headless", 1);
        ::setenv("PC98_TRACE", trace_path.c_str(), 1);
        if (run.snapshot) {
            ::setenv("PC98_SNAPSHOT", c.snapshot.c_str(), 1);
        }
        for (const auto& [name, value] : run.env) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::execl(EDAMARU_BINARY, EDAMARU_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    c.pid = pid;
    c.keys = in[1];
    // The program may end before it has read everything; a closed pipe is not our failure.
    ::signal(SIGPIPE, SIG_IGN);
    type_keys(c, run.keys);
    return c;
}

void type_keys(const Child& c, const std::string& keys)
{
    std::size_t done = 0;
    while (done < keys.size()) {
        const ssize_t w = ::write(c.keys, keys.data() + done, keys.size() - done);
        if (w <= 0) {
            break;
        }
        done += static_cast<std::size_t>(w);
    }
}

bool wait_for_output(const Child& c, const std::string& text)
{
    for (int i = 0; i < 2000; ++i) {
        if (read_file(c.dir + "/out").find(text) != std::string::npos) {
            return true;
        }
        ::usleep(10000);
    }
    return false;
}

Result finish_program(Child& c)
{
    ::close(c.keys);
    c.keys = -1;
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(c.dir + "/out");
    r.err = read_file(c.dir + "/err");
    r.trace = read_lines(c.dir + "/trace");
    r.snapshot = c.snapshot;
    return r;
}

Result run_program(const Run& run)
{
    Child c = start_program(run);
    return finish_program(c);
}

std::vector<std::string> read_lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream t(read_file(path));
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
    return {lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end()};
}

} // namespace testing_support
