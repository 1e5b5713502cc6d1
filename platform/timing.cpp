// The timing service: waits that sleep in the host's pump, so nothing spins and a window
// stays responsive, and the pacing of the drawing.
#include "platform/timing.h"

#include <algorithm>
#include <climits>

#include "platform/system.h"

namespace {

long line_rate = 0;                  // lines a second; 0: no pacing
platform::Clock::time_point due{};   // when the lines drawn so far are due

// The longest batch of lines between two looks at the host while pacing: a hundredth of a
// second's worth, so that the tree grows smoothly and the host is never kept waiting.
int batch(long rate)
{
    return static_cast<int>(std::clamp(rate / 100, 1L, 4096L));
}

} // namespace

void delay(unsigned milliseconds)
{
    platform::trace_call("delay", milliseconds);
    platform::wait_until(platform::Clock::now() + std::chrono::milliseconds(milliseconds));
}

namespace platform {

void wait_until(Clock::time_point deadline)
{
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return;
        }
        // Rounded up, so that the last fraction of a millisecond is slept too, not spun.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        backend->present(the_machine);
        look_at_host(static_cast<int>(std::min<long long>(ms, INT_MAX)));
    }
}

int start_pacing(long lines_per_second)
{
    line_rate = lines_per_second;
    return line_rate > 0 ? batch(line_rate) : 0;
}

bool pacing()
{
    return line_rate > 0;
}

void pace(int lines)
{
    const auto now = Clock::now();
    if (due < now) {
        due = now;
    }
    due += std::chrono::nanoseconds(static_cast<long long>(lines) * 1'000'000'000LL / line_rate);
    wait_until(due);
}

} // namespace platform
