// Fuzz target: a terminal's bytes, as typed text in UTF-8 or EUC-JP and as answers to the
// start-up queries, cut into reads anywhere.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_query.h"
#include "machine/sjis.h"

namespace {

// What the machine gets is ASCII, control characters and whole Shift-JIS characters only.
void check_machine_bytes(const std::string& s)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    for (std::size_t i = 0; i < s.size();) {
        const sjis::Char c = sjis::decode(p + i, s.size() - i);
        if (!c.valid) {
            std::abort();
        }
        i += c.length;
    }
}

} // namespace

// Input: a byte of flags (bit 0: EUC-JP rather than UTF-8), a byte saying every how many
// bytes a read ends (0: all at once), then the terminal's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t n)
{
    if (n < 2) {
        return 0;
    }
    const char* codeset = (data[0] & 1) != 0 ? "EUC-JP" : "UTF-8";
    const std::size_t step = data[1] == 0 ? n : data[1];
    const std::uint8_t* in = data + 2;
    const std::size_t len = n - 2;

    host::TypedText whole(codeset);
    std::string all;
    whole.feed(in, len, all);
    whole.end();
    check_machine_bytes(all);

    host::TypedText cut(codeset);
    std::string pieces;
    for (std::size_t i = 0; i < len; i += step) {
        cut.feed(in + i, std::min(step, len - i), pieces);
    }
    cut.end();
    if (pieces != all) {
        std::abort(); // where reads end changes nothing
    }

    // The same bytes as answers: every byte is an answer's, a key or still waiting.
    std::string bytes(reinterpret_cast<const char*>(in), len);
    host::TerminalAnswers a;
    host::read_answers(bytes, a);
    if (a.typed.size() + bytes.size() > len || a.cell_height < 0 || a.cell_height >= 1000) {
        std::abort();
    }
    host::LateAnswers late;
    std::string keys = late.expect({});
    keys += late.expire();
    for (std::size_t i = 0; i < len; i += step) {
        keys += late.keys(in + i, std::min(step, len - i));
    }
    if (keys.size() > len) {
        std::abort();
    }
    return 0;
}
