// Running the real program as a child process for whole-program tests.
#include "tests/support/run.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

std::string temp_dir()
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr ? base : "/tmp") + "/edamaru-test-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::abort();
    }
    return tmpl;
}

std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

Result run_program(const Run& run)
{
    const std::string dir = temp_dir();
    const std::string out_path = dir + "/out";
    const std::string err_path = dir + "/err";
    const std::string trace_path = dir + "/trace";
    Result r;
    if (run.snapshot) {
        r.snapshot = dir + "/snapshot.png";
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
            ::setenv("PC98_SNAPSHOT", r.snapshot.c_str(), 1);
        }
        for (const auto& [name, value] : run.env) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::execl(EDAMARU_BINARY, EDAMARU_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    // The program may end before it has read everything; a closed pipe is not our failure.
    ::signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (done < run.keys.size()) {
        const ssize_t w = ::write(in[1], run.keys.data() + done, run.keys.size() - done);
        if (w <= 0) {
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    ::close(in[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    std::istringstream t(read_file(trace_path));
    for (std::string line; std::getline(t, line);) {
        r.trace.push_back(line);
    }
    return r;
}

} // namespace testing_support
