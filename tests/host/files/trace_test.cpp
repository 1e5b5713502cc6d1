// The call trace's own formatting: numbers of every size and sign, hex texts, and lines that
// fill the buffer across many writes, read back from the real file; a regular file written by
// its writer thread, whole and in order, and its failure.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <sched.h>
#include <unistd.h>

#include "host/files/trace.h"
#include "tests/support/run.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TraceFile : public testing::Test {
protected:
    fs::path path_ =
        fs::temp_directory_path() / ("edamaru-trace-" + std::to_string(::getpid()) + ".txt");
    void TearDown() override
    {
        fs::remove(path_);
    }
};

TEST_F(TraceFile, WordsAndHexLinesAreFormattedAsTheTraceReadsThem)
{
    host::Trace t;
    std::string error;
    ASSERT_TRUE(t.open(path_.string(), error)) << error;
    const long none[] = {0};
    const long one[] = {15};
    const long line[] = {367, 300, -1, 0};
    const long extremes[] = {LONG_MIN, LONG_MAX, -9, 10, 99, 100};
    const std::uint8_t text[] = {0x82, 0xa0, 0x00, 0x0f, 0xff};
    t.words("initgraph", none, 0);
    t.words("setcolor", one, 1);
    t.words("line", line, 4);
    t.words("n", extremes, 6);
    t.hex("cprintf", text, sizeof text);
    t.hex("gets", text, 0);
    // The same lines from the literals' fast path.
    t.words_literal("initgraph");
    t.words_literal("setcolor", one);
    t.words_literal("line", line);
    t.words_literal("n", extremes);
    t.close();
    const std::string lines = "initgraph\n"
                              "setcolor 15\n"
                              "line 367 300 -1 0\n"
                              "n -9223372036854775808 9223372036854775807 -9 10 99 100\n";
    EXPECT_EQ(read_all(path_), lines + "cprintf 82a0000fff\ngets\n" + lines);
}

TEST_F(TraceFile, ManyLinesGoOutWholeAndInOrderAcrossTheBuffersEnd)
{
    host::Trace t;
    std::string error;
    ASSERT_TRUE(t.open(path_.string(), error)) << error;
    std::string expected;
    std::uint8_t bytes[300];
    for (int i = 0; i < 300; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    for (long i = 0; i < 40000; ++i) {
        const long numbers[] = {i, -i, i * 1000003};
        if (i % 2 == 0) {
            t.words("line", numbers, 3);
        } else {
            t.words_literal("line", numbers);
        }
        expected += "line " + std::to_string(i) + " " + std::to_string(-i) + " " +
                    std::to_string(i * 1000003) + "\n";
        if (i % 1000 == 0) {
            const std::size_t n = static_cast<std::size_t>(i / 1000) % 300;
            t.hex("outtextxy", bytes, n);
            expected += "outtextxy";
            static const char digits[] = "0123456789abcdef";
            if (n > 0) {
                expected += ' ';
            }
            for (std::size_t k = 0; k < n; ++k) {
                expected += digits[bytes[k] >> 4];
                expected += digits[bytes[k] & 15];
            }
            expected += '\n';
        }
    }
    t.close();
    EXPECT_GT(expected.size(), 3u << 16); // several buffers' worth
    EXPECT_TRUE(read_all(path_) == expected);
}

// The lines of a trace of `n` calls, as the trace writes them: small numbers, large ones and
// negative ones, and words without numbers.
std::string trace_lines(host::Trace& t, long from, long n)
{
    std::string text;
    for (long i = from; i < from + n; ++i) {
        if (i % 97 == 0) {
            t.words_literal("getch", -i);
            text += "getch " + std::to_string(-i) + "\n";
        } else if (i % 5 == 0) {
            t.words_literal("setcolor", static_cast<int>(i % 16));
            text += "setcolor " + std::to_string(i % 16) + "\n";
        } else {
            const int x = static_cast<int>(i % 1500);
            t.words_literal("line", x, 399, i % 640, 1023);
            text += "line " + std::to_string(x) + " 399 " + std::to_string(i % 640) + " 1023\n";
        }
    }
    return text;
}

// Reads the file until it holds `expected` (the writer thread may be at it still), or what it
// holds after 20 seconds.
std::string read_until(const fs::path& p, const std::string& expected)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string got = read_all(p);
    while (got != expected && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        got = read_all(p);
    }
    return got;
}

// Whether a thread named `name` runs in this process.
bool thread_named(const std::string& name)
{
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::ifstream(task.path() / "comm") >> comm;
        if (comm == name) {
            return true;
        }
    }
    return false;
}

// Keeps this thread on one processor while it lives: the trace then has no writer thread and
// the program writes its blocks.
class OneCore {
public:
    OneCore()
    {
        ::sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        ::sched_setaffinity(0, sizeof one, &one);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;
    ~OneCore()
    {
        ::sched_setaffinity(0, sizeof before_, &before_);
    }

private:
    cpu_set_t before_;
};

TEST_F(TraceFile, ARegularFileGetsEveryBlockInOrderAtEveryWaitAndAtTheEnd)
{
    // With a writer thread, and on one core, where the program writes the blocks itself; and
    // the ways a trace ends: closed, as at exit, or destroyed (the fuzz harness's reset).
    for (const bool one_core : {false, true}) {
        for (const bool destroyed : {false, true}) {
            std::unique_ptr<OneCore> pinned;
            if (one_core) {
                pinned = std::make_unique<OneCore>();
            }
            // An old, longer file is emptied first.
            std::ofstream(path_, std::ios::binary) << std::string(5 << 20, 'x');
            auto t = std::make_unique<host::Trace>();
            std::string error;
            ASSERT_TRUE(t->open(path_.string(), error)) << error;
            EXPECT_EQ(thread_named("edamaru-trace"), !one_core);
            std::string expected;
            // Waits between bursts of every size: none, a few lines, more than the ring of
            // blocks holds, exactly a block's worth of a line repeated.
            for (const long n : {0L, 3L, 1L, 150000L, 20L, 40000L}) {
                expected += trace_lines(*t, static_cast<long>(expected.size()), n);
                t->flush();
                const std::string got = read_until(path_, expected);
                ASSERT_TRUE(got == expected) << one_core << " " << destroyed << " " << n << ": "
                                             << got.size() << " bytes of " << expected.size();
            }
            // Blocks still to be written at the end are all there: long lines fill them faster
            // than they can be written.
            expected += trace_lines(*t, 7, 120000);
            const std::string long_line(8000, 'w');
            for (int i = 0; i < 60; ++i) {
                t->line(long_line.data(), long_line.size());
                expected += long_line + "\n";
            }
            if (destroyed) {
                t.reset();
            } else {
                t->close();
            }
            EXPECT_GT(expected.size(), 40 * host::Trace::block_size);
            EXPECT_TRUE(read_all(path_) == expected) << one_core << " " << destroyed;
            t.reset();
        }
    }
}

TEST(TraceWrites, AFullFileStopsTheTraceOnceWithWhatFittedAndTheSessionGoesOn)
{
    // A file-size limit fails the writes of a regular file (EFBIG), as a full disk does: met
    // here a few blocks into an order-15 tree, or many, by the writer thread or the program.
    // (It holds for the run's other files too, which stay far smaller.)
    const std::string keys = "15\nn";
    const testing_support::Result normal = testing_support::run_program({keys, {}, false});
    ASSERT_EQ(normal.status, 1);
    std::string whole;
    for (const std::string& l : normal.trace) {
        whole += l + "\n";
    }
    ASSERT_LT(normal.out.size(), 200000u);
    for (const long limit : {200000L, 1000000L}) {
        testing_support::Run run{keys, {}, false};
        run.file_size_limit = limit;
        const testing_support::Result r = testing_support::run_program(run);
        EXPECT_EQ(r.status, normal.status) << limit;
        EXPECT_EQ(r.out, normal.out) << limit;
        EXPECT_EQ(r.err, "edamaru: PC98_TRACE: write failed: File too large; trace stopped\n")
            << limit;
        EXPECT_TRUE(read_all(r.dir + "/trace") == whole.substr(0, limit)) << limit;
    }
}

} // namespace
