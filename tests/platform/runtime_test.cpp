// The runtime before start-up and as start-up switches it on: all 0 before (so that the compiler
// builds it as zeros, in no page of the program's file), a new runtime after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/compose.h"
#include "platform/runtime.h"

namespace {

// Built as the process's runtime is, by the compiler.
constinit platform::Runtime off = platform::Runtime::off();
// The reference for the switched-on runtime: default construction gives the state that `switch_on`
// has to reproduce. It is const, so no test can alter it.
const platform::Runtime fresh{};

TEST(Runtime, BeforeStartUpItIsAllZero)
{
    // Reading the object as raw bytes covers every member and the padding too, so a single
    // non-zero default anywhere fails here, even in a member that the test below does not compare.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&off);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof off, [](unsigned char b) { return b == 0; }));
}

TEST(Runtime, SwitchedOnItIsANewOne)
{
    // A separate object, because `off` has to stay all zero whichever test runs first. It starts
    // from the same `off()` state, so any non-zero value found below was put there by `switch_on`.
    static platform::Runtime on = platform::Runtime::off();
    on.switch_on();
    const machine::Machine& m = on.machine;
    const machine::Machine& n = fresh.machine;
    EXPECT_TRUE(m.graphics.px == n.graphics.px);
    EXPECT_EQ(m.graphics.display_on, n.graphics.display_on);
    const auto same_rect = [](const machine::Rect& a, const machine::Rect& b) {
        return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
    };
    EXPECT_TRUE(same_rect(m.graphics.touched, n.graphics.touched));
    // Compares the whole array byte for byte; this works only while `cells` holds its elements
    // inside itself, since `sizeof` would not count storage held elsewhere.
    EXPECT_EQ(std::memcmp(m.text.cells.data(), n.text.cells.data(), sizeof m.text.cells), 0);
    EXPECT_EQ(m.text.cursor_row, n.text.cursor_row);
    EXPECT_EQ(m.text.cursor_col, n.text.cursor_col);
    EXPECT_EQ(m.text.cursor_visible, n.text.cursor_visible);
    EXPECT_EQ(m.text.fkey_row_visible, n.text.fkey_row_visible);
    EXPECT_TRUE(same_rect(m.text.touched, n.text.touched));
    EXPECT_EQ(m.keys.count, n.keys.count);
    EXPECT_EQ(m.mode, n.mode);
    EXPECT_EQ(m.beeps, n.beeps);
    EXPECT_TRUE(m.vectors.entries == n.vectors.entries);
    EXPECT_EQ(m.stop_pressed, n.stop_pressed);
    // Composing both machines also catches a difference that shows in the picture but is in no
    // field compared above. `frame` gets a bare pointer, so each buffer has its full size
    // beforehand.
    std::vector<std::uint8_t> a(compose::frame_bytes);
    std::vector<std::uint8_t> b(compose::frame_bytes);
    compose::frame(m, a.data());
    compose::frame(n, b.data());
    EXPECT_TRUE(a == b);

    EXPECT_EQ(on.drawing.lines_until_service, fresh.drawing.lines_until_service);
    EXPECT_EQ(on.drawing.colour, fresh.drawing.colour);
    EXPECT_EQ(on.drawing.ready, fresh.drawing.ready);
    EXPECT_EQ(on.drawing.traced, fresh.drawing.traced);
    // Checked against null itself, not against `fresh`: a default that changed in both objects
    // alike would still fail.
    EXPECT_EQ(on.backend, nullptr);
    EXPECT_EQ(on.trace, nullptr);
    EXPECT_EQ(on.console.swallow_lf, fresh.console.swallow_lf);
    EXPECT_EQ(on.console.read_ahead, fresh.console.read_ahead);
    EXPECT_EQ(on.graphics.registered, fresh.graphics.registered);
    EXPECT_EQ(on.graphics.cursor_before, fresh.graphics.cursor_before);
    EXPECT_EQ(on.graphics.fkey_row_before, fresh.graphics.fkey_row_before);
    EXPECT_EQ(on.graphics.blank, fresh.graphics.blank);
    EXPECT_EQ(on.graphics.blank_mark, fresh.graphics.blank_mark);
    EXPECT_EQ(on.vectors.in_routine, fresh.vectors.in_routine);
    EXPECT_EQ(on.pace.rate, fresh.pace.rate);
    // The two runtimes are set up at different moments, so equal values here mean that the
    // starting state does not depend on when that happens.
    EXPECT_EQ(on.pace.due, fresh.pace.due);
    EXPECT_EQ(on.pace.batch, fresh.pace.batch);
    EXPECT_EQ(on.pace.counted_from, fresh.pace.counted_from);
    EXPECT_EQ(on.recording, nullptr);
    EXPECT_EQ(on.clock.us, fresh.clock.us);
    EXPECT_EQ(on.clock.simulated, fresh.clock.simulated);
}

} // namespace
