// Runs whole processes side by side for scripts/bench-process.sh: each variant (a binary with
// extra environment) is started in turn, round after round, with the same bytes on standard
// input, and for each the median wall time from spawn to exit, the median time to its first
// byte of output and the median of its per-round ratio to the first variant are printed.
//
// Usage: edamaru_process_runner RUNS INPUT_FILE NAME BINARY [VAR=VALUE...] [-- NAME BINARY
//        [VAR=VALUE...]]...
// The variants get the caller's environment without its PC98_* variables, plus their own.
// Their standard error goes to /dev/null.
// Output, one line a variant: NAME median_ms first_output_ms ratio_to_first status; then, for
// ratios of any two variants taken round by round, one line a variant of its rounds' times:
// "wall NAME MS..." and "first NAME MS...", in the order of the rounds.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <unistd.h>
#include <vector>

#include "bench/environment.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Variant {
    std::string name;
    std::string binary;
    std::vector<std::string> env;
    std::vector<double> wall;  // ms, one a round
    std::vector<double> first; // ms to the first byte of output
    std::vector<double> ratio; // wall / the first variant's wall in the same round
    int status = -1;
};

double median(std::vector<double> v)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool read_file(const char* path, std::string& out)
{
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
    }
    std::fclose(f);
    return true;
}

// One run: spawns, writes the input and closes it, reads the output to its end, reaps.
// False when the process cannot be started or does not exit normally.
bool run_once(Variant& v, const std::string& input, double& wall_ms, double& first_ms)
{
    bench::Environment env(v.env);
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char> path(v.binary.begin(), v.binary.end());
    path.push_back('\0');
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const auto t0 = Clock::now();
    const int rc = ::posix_spawn(&pid, path.data(), &fa, nullptr, argv, env.envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", v.binary.c_str(), std::strerror(rc));
        return false;
    }
    // The input is small: it fits the pipe, so writing it all first cannot block.
    const ssize_t w = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    bool got_first = false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (!got_first) {
            got_first = true;
            first_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        }
    }
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        w != static_cast<ssize_t>(input.size())) {
        return false;
    }
    wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!got_first) {
        first_ms = wall_ms;
    }
    v.status = WEXITSTATUS(status);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s RUNS INPUT_FILE NAME BINARY [VAR=VALUE...] "
                     "[-- NAME BINARY [VAR=VALUE...]]...\n",
                     argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::string input;
    if (runs < 1 || !read_file(argv[2], input)) {
        std::fprintf(stderr, "%s: bad run count or unreadable input '%s'\n", argv[0], argv[2]);
        return 2;
    }
    std::vector<Variant> variants;
    for (int i = 3; i < argc;) {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: variant '%s' has no binary\n", argv[0], argv[i]);
            return 2;
        }
        Variant v;
        v.name = argv[i];
        v.binary = argv[i + 1];
        i += 2;
        for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
            v.env.emplace_back(argv[i]);
        }
        ++i; // the separator
        variants.push_back(std::move(v));
    }
    // One untimed round first, so that every binary and its libraries are in the page cache.
    for (Variant& v : variants) {
        double a = 0;
        double b = 0;
        if (!run_once(v, input, a, b)) {
            std::fprintf(stderr, "%s: %s did not run\n", argv[0], v.name.c_str());
            return 1;
        }
    }
    const std::size_t k = variants.size();
    for (int r = 0; r < runs; ++r) {
        std::vector<double> wall(k);
        // Each round starts with another variant, so that none is always first after a pause.
        for (std::size_t j = 0; j < k; ++j) {
            Variant& v = variants[(j + static_cast<std::size_t>(r)) % k];
            double first = 0;
            if (!run_once(v, input, wall[(j + static_cast<std::size_t>(r)) % k], first)) {
                std::fprintf(stderr, "%s: %s did not run\n", argv[0], v.name.c_str());
                return 1;
            }
            v.first.push_back(first);
        }
        for (std::size_t j = 0; j < k; ++j) {
            variants[j].wall.push_back(wall[j]);
            variants[j].ratio.push_back(wall[j] / wall[0]);
        }
    }
    for (const Variant& v : variants) {
        std::printf("%s %.3f %.3f %.4f %d\n", v.name.c_str(), median(v.wall), median(v.first),
                    median(v.ratio), v.status);
    }
    for (const Variant& v : variants) {
        for (const auto& [what, times] : {std::pair{"wall", &v.wall}, {"first", &v.first}}) {
            std::printf("%s %s", what, v.name.c_str());
            for (const double t : *times) {
                std::printf(" %.4f", t);
            }
            std::printf("\n");
        }
    }
    return 0;
}
