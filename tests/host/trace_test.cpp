// The call trace's own formatting: numbers of every size and sign, hex texts, and lines that
// fill the buffer across many writes, read back from the real file.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "host/trace.h"

namespace {

namespace fs = std::filesystem;

// Each test opens a host::Trace on the fixture's temporary file, writes lines through it and
// closes it. The file is then read back whole in binary and compared with text built without the
// trace's own formatter. The close has to come before the read, because the trace buffers its
// output. The fixture removes the file after each test.
std::string read_all(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TraceFile : public testing::Test {
protected:
    // The process id keeps test processes running at the same time off each other's file.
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
    // C++ has no empty arrays, so this holds one element that the count of 0 leaves unwritten.
    const long none[] = {0};
    const long one[] = {15};
    const long line[] = {367, 300, -1, 0};
    // LONG_MIN has no positive counterpart in a long, so negating it before taking digits would
    // overflow. The expected text needs a 64-bit long.
    const long extremes[] = {LONG_MIN, LONG_MAX, -9, 10, 99, 100};
    const std::uint8_t text[] = {0x82, 0xa0, 0x00, 0x0f, 0xff};
    t.words("initgraph", none, 0);
    t.words("setcolor", one, 1);
    t.words("line", line, 4);
    t.words("n", extremes, 6);
    t.hex("cprintf", text, sizeof text);
    // With no bytes the line is the bare name, with no trailing space.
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
        // The cast wraps after 255, so bytes[256] is 0 and bytes[299] is 43.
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
            // i / 1000 runs from 0 to 39, so the first hex line is empty and the last carries 39
            // bytes.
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
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both huge strings.
    EXPECT_TRUE(read_all(path_) == expected);
}

} // namespace
