// What the terminal's modes cost: an order-15 session on a pseudo-terminal in each mode
// (text, symbols, sixel, kitty), read as fast as a terminal could, and the encoding of one
// order-15 picture in each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/headless/mirror.h"
#include "host/files/png.h"
#include "host/terminal/terminal_picture.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

const char* const modes[] = {"text", "symbols", "sixel", "kitty", "iterm"};
const char prompt_end[] = "\xef\xbc\x89"; // the prompt's closing "）"

struct Terminal {
    pid_t pid = -1;
    int master = -1;
    std::string seen; // the output's tail, for the patterns waited for
    long bytes = 0;
    bool no_module = false; // the program said it has no picture module

    // Reads until `pattern` has come (and answers the device-attributes query as a sixel
    // terminal); false after ten seconds or when the program has gone.
    bool read_until(const char* pattern)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            if (seen.find(pattern) != std::string::npos) {
                seen.erase(0, seen.find(pattern) + std::strlen(pattern));
                return true;
            }
            struct pollfd p = {master, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            char buf[65536];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) {
                return false;
            }
            bytes += n;
            seen.append(buf, static_cast<std::size_t>(n));
            no_module =
                no_module || seen.find("edamaru: no terminal pictures") != std::string::npos;
            if (const std::size_t q = seen.find("\033[c"); q != std::string::npos) {
                seen.erase(q, 3);
                static const char answer[] = "\033[?62;4c";
                [[maybe_unused]] const ssize_t w = ::write(master, answer, sizeof answer - 1);
            }
            if (seen.size() > 8192) {
                seen.erase(0, seen.size() - 64);
            }
        }
        return false;
    }
};

bool start(benchmark::State& state, Terminal& t, const char* mode, const char* rate)
{
    struct winsize size = {};
    size.ws_col = 120;
    size.ws_row = 40;
    size.ws_xpixel = 960;
    size.ws_ypixel = 640;
    int slave = -1;
    if (::openpty(&t.master, &slave, nullptr, nullptr, &size) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return false;
    }
    t.pid = ::fork();
    if (t.pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(slave);
        ::close(t.master);
        ::setenv("PC98_DISPLAY", "headless", 1);
        ::setenv("PC98_TERMINAL", mode, 1);
        ::setenv("TERM", "xterm-256color", 1);
        ::unsetenv("PC98_SNAPSHOT");
        ::unsetenv("PC98_TRACE");
        if (rate != nullptr) {
            ::setenv("PC98_LINE_RATE", rate, 1);
        } else {
            ::unsetenv("PC98_LINE_RATE");
        }
        ::execl(EDAMARU_BINARY, EDAMARU_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(slave);
    return true;
}

std::string scratch()
{
    char tmpl[] = "/tmp/edamaru-bench-XXXXXX";
    return ::mkdtemp(tmpl) != nullptr ? tmpl : "/tmp";
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Start, the prompt, "15" and Return, the order-15 tree flat out, the question (its bells
// are written after its picture), "n", exit. `to_prompt_ms`: from the start to the prompt;
// `to_question_ms`: from the Return to the bells,
// the drawing with the question's picture; `bytes`: all that went to the terminal.
void session(benchmark::State& state, const char* order, const char* rate)
{
    const char* mode = modes[state.range(0)];
    double to_prompt = 0;
    double to_question = 0;
    double cpu = 0;
    long bytes = 0;
    for (auto _ : state) {
        Terminal t;
        const auto t0 = Clock::now();
        if (!start(state, t, mode, rate)) {
            break;
        }
        const bool prompted = t.read_until(prompt_end);
        const auto t1 = Clock::now();
        const std::string reply = std::string(order) + "\r";
        [[maybe_unused]] const ssize_t w1 = ::write(t.master, reply.data(), reply.size());
        const bool asked = prompted && t.read_until("\a\a\a");
        const auto t2 = Clock::now();
        [[maybe_unused]] const ssize_t w2 = ::write(t.master, "n", 1);
        while (t.read_until("\x01never")) {
        }
        int status = 0;
        rusage usage{};
        ::wait4(t.pid, &status, 0, &usage);
        const auto t3 = Clock::now();
        ::close(t.master);
        if (!asked || !WIFEXITED(status) || WEXITSTATUS(status) != 1) {
            state.SkipWithError("the session did not reach the question and end with 1");
            break;
        }
        // Without its module the terminal shows the text alone, after a line saying so: a
        // session that measured no pictures.
        if (t.no_module) {
            state.SkipWithError("the terminal picture module was not loaded");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t3 - t0).count());
        to_prompt += ms(t1 - t0);
        to_question += ms(t2 - t1);
        cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        bytes += t.bytes;
    }
    if (bytes == 0) {
        state.SkipWithError("nothing was written to the terminal");
        return;
    }
    state.SetLabel(mode);
    state.counters["to_prompt_ms"] =
        benchmark::Counter(to_prompt, benchmark::Counter::kAvgIterations);
    state.counters["to_question_ms"] =
        benchmark::Counter(to_question, benchmark::Counter::kAvgIterations);
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void BM_TerminalSession15(benchmark::State& state)
{
    session(state, "15", nullptr);
}

// The same with an order-12 tree drawn at 8,000 lines a second (about 2 s): the pictures
// shown while the tree grows (at most four a second), then the question's and the last.
void BM_TerminalSessionPaced12(benchmark::State& state)
{
    session(state, "12", "8000");
}

// One order-15 picture encoded for the terminal (the frame of the question's wait).
void BM_TerminalPicture15(benchmark::State& state)
{
    const char* mode = modes[state.range(0)];
    const std::string dir = scratch();
    const std::string shot = dir + "/tree.png";
    const std::string cmd = "printf '15\\nn' | PC98_DISPLAY=headless PC98_SNAPSHOT=" + shot +
                            " " EDAMARU_BINARY " >/dev/null 2>&1";
    std::vector<std::uint8_t> rgb;
    int w = 0;
    int h = 0;
    if (std::system(cmd.c_str()) == -1 || !host::read_png(shot, rgb, w, h) || w != 640) {
        state.SkipWithError("no order-15 picture");
        return;
    }
    // The screen as the encoders take it: each pixel the first index of its colour.
    host::IndexedScreen screen;
    compose::index_colours(palette::Mode::colours16, screen.colours);
    for (std::size_t i = 0; i < screen.index.size(); ++i) {
        std::uint8_t k = 0;
        while (k + 1 < compose::max_colours &&
               (screen.colours[k].r != rgb[3 * i] || screen.colours[k].g != rgb[3 * i + 1] ||
                screen.colours[k].b != rgb[3 * i + 2])) {
            ++k;
        }
        screen.index[i] = k;
    }
    const host::Terminal m = static_cast<host::Terminal>(state.range(0) + 1);
    host::PictureEncoder encoder(host::lay_out_picture(m, host::TerminalSize{120, 40, 8, 16}));
    std::size_t size = 0;
    for (auto _ : state) {
        encoder.forget(); // each a whole picture
        const std::string s = encoder.encode(screen, nullptr);
        size = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    if (size == 0) {
        state.SkipWithError("nothing encoded: no encoder");
        return;
    }
    state.SetLabel(mode);
    state.counters["bytes"] = static_cast<double>(size);
}

BENCHMARK(BM_TerminalSession15)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalSessionPaced12)
    ->DenseRange(1, 4)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerminalPicture15)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
