// The drawing benchmarks: the program's tree through the real platform, against the floor
// (the same geometry into a bare byte buffer) and against the geometry alone, by order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/draw.h"
#include "bench/floor.h"
#include "bench/tree.h"

namespace bench {
namespace {

// Per-tree times of the floor in this run, by order, for the platform's ratio counter: those
// of the runs with the most iterations, which are the measured repetitions (the runs with
// fewer only estimated how many iterations to make).
struct Times {
    benchmark::IterationCount iterations = 0;
    std::vector<double> seconds;
};
std::array<Times, 16> floor_times;

void record(Times& t, benchmark::IterationCount iterations, double seconds)
{
    if (iterations > t.iterations) {
        t.iterations = iterations;
        t.seconds.clear();
    }
    if (iterations == t.iterations) {
        t.seconds.push_back(seconds);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void count_lines(benchmark::State& state, int order)
{
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines_of_order(order)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Geometry(benchmark::State& state)
{
    const auto order = static_cast<short>(state.range(0));
    Endpoints e;
    for (auto _ : state) {
        draw_geometry(e, order);
    }
    benchmark::DoNotOptimize(e.sum);
    count_lines(state, order);
}

void BM_Floor(benchmark::State& state)
{
    const auto order = static_cast<short>(state.range(0));
    static Floor f;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        draw_floor(f, order);
        benchmark::ClobberMemory();
    }
    record(floor_times[static_cast<std::size_t>(order)], state.iterations(),
           seconds_since(t0) / static_cast<double>(state.iterations()));
    count_lines(state, order);
}

// Runs after the floor of the same order; `x_floor` is this tree's time over the floor's
// median time per tree in this run, so its median is the ratio of the two medians.
void BM_Platform(benchmark::State& state)
{
    const auto order = static_cast<short>(state.range(0));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        draw_platform(order);
        benchmark::ClobberMemory();
    }
    const double per_tree = seconds_since(t0) / static_cast<double>(state.iterations());
    const auto& floor = floor_times[static_cast<std::size_t>(order)].seconds;
    if (!floor.empty()) {
        state.counters["x_floor"] = per_tree / median(floor);
    }
    count_lines(state, order);
}

// The platform and the floor drawn in turn, one tree each per iteration, so that a change in
// the machine's load falls on both: `x_floor` is the median over the iterations of the
// platform's time over the floor's. The time shown is that of the pair.
void BM_PlatformVsFloor(benchmark::State& state)
{
    const auto order = static_cast<short>(state.range(0));
    static Floor f;
    std::vector<double> ratios;
    double platform = 0;
    double floor = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        draw_floor(f, order);
        benchmark::ClobberMemory();
        const auto t1 = std::chrono::steady_clock::now();
        draw_platform(order);
        benchmark::ClobberMemory();
        const double p = seconds_since(t1);
        const double fl = std::chrono::duration<double>(t1 - t0).count();
        platform += p;
        floor += fl;
        ratios.push_back(p / fl);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["platform_ms"] = platform * 1000 / n;
    state.counters["floor_ms"] = floor * 1000 / n;
    state.counters["x_floor"] = median(ratios);
}

BENCHMARK(BM_Geometry)->Arg(10)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Arg(10)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Platform)->Arg(10)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlatformVsFloor)->Arg(10)->Arg(12)->Arg(15)->Unit(benchmark::kMillisecond);

// `--draw=platform|floor|geometry [--order=N] [--trees=K]`: draws K trees and exits, without
// benchmarking; for instruction counts under callgrind.
int draw_only(const std::string& what, short order, int trees)
{
    static Floor f;
    Endpoints e;
    for (int i = 0; i < trees; ++i) {
        if (what == "platform") {
            draw_platform(order);
        } else if (what == "floor") {
            draw_floor(f, order);
        } else if (what == "geometry") {
            draw_geometry(e, order);
        } else {
            std::fprintf(stderr,
                         "edamaru_bench: --draw=%s: expected platform, floor or "
                         "geometry\n",
                         what.c_str());
            return 2;
        }
    }
    benchmark::DoNotOptimize(e.sum);
    return 0;
}

// The value of `--name=VALUE` among the arguments left after the benchmark's own.
const char* option(int argc, char** argv, const char* name)
{
    const std::size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') {
            return argv[i] + n + 1;
        }
    }
    return nullptr;
}

// The reporter that --benchmark_format chooses, noting whether any benchmark reported an
// error: a benchmark that measured nothing fails the run (exit status 1) instead of passing
// with a figure.
class NotingReporter : public benchmark::BenchmarkReporter {
public:
    explicit NotingReporter(benchmark::BenchmarkReporter* inner) : inner_(inner) {}
    bool ReportContext(const Context& context) override
    {
        return inner_->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            failed_ = failed_ || run.error_occurred;
        }
        inner_->ReportRuns(runs);
    }
    void Finalize() override
    {
        inner_->Finalize();
    }
    bool failed() const
    {
        return failed_;
    }

private:
    benchmark::BenchmarkReporter* inner_;
    bool failed_ = false;
};

} // namespace
} // namespace bench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::start_platform();
    // Drawing only, for an instruction count of just the trees asked for: no pixel check.
    if (const char* what = bench::option(argc, argv, "--draw"); what != nullptr) {
        const char* order = bench::option(argc, argv, "--order");
        const char* trees = bench::option(argc, argv, "--trees");
        return bench::draw_only(what, static_cast<short>(order ? std::atoi(order) : 15),
                                trees ? std::atoi(trees) : 1);
    }
    if (!bench::same_pixels(15)) {
        return 1;
    }
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    bench::NotingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failed()) {
        std::fprintf(stderr, "edamaru_bench: a benchmark reported an error (above)\n");
        return 1;
    }
    return 0;
}
