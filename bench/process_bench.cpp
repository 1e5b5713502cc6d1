// The whole program as a user runs it, headless: from start to the first prompt, and a
// session that draws order 15 and answers no, from start to exit, with its CPU time. (Peak
// memory is not taken here: a spawned child's high-water mark starts from this process's.)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/environment.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// The program with its standard input and output on pipes, headless, with no PC98_*
// setting of the caller's but the display.
struct Child {
    pid_t pid = -1;
    int in = -1;  // write end of the program's standard input
    int out = -1; // read end of its standard output
};

// Starts the program; when it cannot be started, marks the benchmark as failed.
bool spawn(benchmark::State& state, Child& c)
{
    Environment env({"PC98_DISPLAY=headless"});
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) {
        state.SkipWithError("no pipe");
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        state.SkipWithError("no pipe");
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    char path[] = EDAMARU_BINARY;
    char* argv[] = {path, nullptr};
    const int rc = ::posix_spawn(&c.pid, path, &fa, nullptr, argv, env.envp.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        state.SkipWithError("cannot start the program");
        return false;
    }
    c.in = in[1];
    c.out = out[0];
    return true;
}

// Reads the child's output to its end, closes both pipes and reaps it. Returns its exit
// status, or -1 when it did not exit normally.
int finish(Child& c, rusage& usage)
{
    if (c.in >= 0) {
        ::close(c.in);
    }
    char buf[4096];
    while (::read(c.out, buf, sizeof buf) > 0) {
    }
    ::close(c.out);
    int status = 0;
    if (::wait4(c.pid, &status, 0, &usage) != c.pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

double cpu_seconds(const rusage& u)
{
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// From the start of the process to the first byte of the order prompt on its output, which
// the headless backend writes when the program waits for the reply. Then the input ends.
void BM_ProcessFirstPrompt(benchmark::State& state)
{
    for (auto _ : state) {
        Child c;
        const auto t0 = Clock::now();
        if (!spawn(state, c)) {
            break;
        }
        char b;
        const bool prompted = ::read(c.out, &b, 1) == 1;
        const auto t1 = Clock::now();
        rusage usage{};
        finish(c, usage);
        if (!prompted) {
            state.SkipWithError("no prompt");
            break;
        }
        state.SetIterationTime(seconds(t0, t1));
    }
}

// `printf '15\nn' | edamaru`: start, prompt, the order-15 tree, the question, exit status 1.
void BM_ProcessSession15(benchmark::State& state)
{
    double cpu = 0;
    for (auto _ : state) {
        Child c;
        const auto t0 = Clock::now();
        if (!spawn(state, c)) {
            break;
        }
        static const char keys[] = "15\nn";
        const bool written = ::write(c.in, keys, sizeof keys - 1) == sizeof keys - 1;
        rusage usage{};
        const int status = finish(c, usage);
        const auto t1 = Clock::now();
        if (!written || status != 1) {
            state.SkipWithError("the session did not end with status 1");
            break;
        }
        state.SetIterationTime(seconds(t0, t1));
        cpu += cpu_seconds(usage);
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_ProcessFirstPrompt)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessSession15)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
