// The module loader: its digest against the standard's examples, and a module's file checked
// before anything of it runs: the file the record names loads and hands out its table; a table
// of another shape, a file of another checksum or size, and a file the record does not name are
// refused with the one reason, and nothing of them stays mapped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/process/modules.h"
#include "host/record/gif_functions.h"
#include "tests/support/run.h"

namespace {

using testing_support::read_file;

std::string hex(const host::Sha256& d)
{
    std::string s;
    for (const std::uint8_t b : d) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        s += two;
    }
    return s;
}

TEST(Sha256, TheStandardsExamplesWholeAndInPieces)
{
    const struct {
        const char* what;
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"nothing", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        host::Sha256Stream whole;
        whole.add(bytes, c.bytes.size());
        EXPECT_EQ(hex(whole.finish()), c.digest) << c.what;
        host::Sha256Stream pieces;
        for (std::size_t at = 0; at < c.bytes.size(); at += 7) {
            pieces.add(bytes + at, std::min<std::size_t>(7, c.bytes.size() - at));
        }
        EXPECT_EQ(hex(pieces.finish()), c.digest) << c.what << " in pieces of 7";
    }
}

// The record of the file `path` as the module `name`.
host::ModuleSum sum_of(const char* name, const std::string& path)
{
    const std::string bytes = read_file(path);
    host::Sha256Stream d;
    d.add(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return {name, bytes.size(), d.finish()};
}

bool mapped(const std::string& path)
{
    return read_file("/proc/self/maps").find(path) != std::string::npos;
}

TEST(ModuleLoader, OnlyTheRecordedFileWithItsOwnTableLoads)
{
    const std::string gif = EDAMARU_GIF_MODULE;
    const std::string foreign = EDAMARU_FOREIGN_MODULE;
    const std::string truncated = testing_support::temp_dir() + "/edamaru-gif.so";
    const std::string whole = read_file(gif);
    std::FILE* f = std::fopen(truncated.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(whole.data(), 1, whole.size() / 2, f);
    std::fclose(f);
    host::ModuleSum other_checksum = sum_of("edamaru-gif.so", gif);
    other_checksum.sha256[0] ^= 1;
    const std::string no = "no GIF recording module: ";
    const std::string not_ours = ": not the module this program was built with (";
    const struct {
        const char* what;
        std::string path;
        std::vector<host::ModuleSum> record;
        std::string why; // empty: it loads
    } cases[] = {
        {"the GIF module as recorded", gif, {sum_of("edamaru-gif.so", gif)}, ""},
        {"a table of another shape, recorded as the GIF module",
         foreign,
         {sum_of("edamaru-gif.so", foreign)},
         no + foreign + not_ours + "its table is of another shape)"},
        {"another checksum",
         gif,
         {other_checksum},
         no + gif + not_ours + "damaged, or of another build)"},
        {"half of it",
         truncated,
         {sum_of("edamaru-gif.so", gif)},
         no + truncated + not_ours + "damaged, or of another build)"},
        {"recorded under another name",
         gif,
         {sum_of("edamaru-terminal.so", gif)},
         no + gif + ": the build recorded no such module"},
        {"nothing recorded", gif, {}, no + gif + ": the build recorded no such module"},
        {"no file",
         gif + ".none",
         {sum_of("edamaru-gif.so", gif)},
         no + gif + ".none: cannot open shared object file: No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string why;
        const host::LoadedModule m =
            host::open_module_file(c.path, host::gif_module, host::stamp_of<host::GifFunctions>(),
                                   {c.record.data(), c.record.size()}, why);
        if (c.why.empty()) {
            ASSERT_NE(m.table, nullptr) << c.what << ": " << why;
            const auto* table = reinterpret_cast<const host::GifFunctions*>(m.table);
            EXPECT_EQ(table->stamp, host::stamp_of<host::GifFunctions>()) << c.what;
            EXPECT_NE(table->open, nullptr) << c.what;
            EXPECT_TRUE(mapped(c.path)) << c.what << ": the copy is named by the file";
            host::close_module(m);
        } else {
            EXPECT_EQ(m.table, nullptr) << c.what;
            EXPECT_EQ(why, c.why) << c.what;
        }
        EXPECT_FALSE(mapped(c.path)) << c.what << ": still mapped";
    }
}

} // namespace
