// The pace's steps: doubling and halving between a line a second and flat out.
#include "host/controls/speed.h"

namespace speed {

Pace faster(Pace p)
{
    if (p.rate == flat_out) {
        return p;
    }
    // Compared before doubling, so the rate never passes `fastest`: 2097152 still doubles to
    // 4194304, and the next press goes flat out with 4194304 remembered for `slower`.
    if (p.rate > fastest / 2) {
        p.before_flat = p.rate;
        p.rate = flat_out;
    } else {
        p.rate *= 2;
    }
    return p;
}

Pace slower(Pace p)
{
    if (p.rate == flat_out) {
        p.rate = p.before_flat > 0 ? p.before_flat : fastest;
    } else {
        // Integer halving rounds down, 7 to 3 to 1. The floor matters because 1 / 2 is 0, which is
        // `flat_out`: slowing down would jump to full speed.
        p.rate = p.rate / 2 > slowest ? p.rate / 2 : slowest;
    }
    return p;
}

Pace toggle_flat_out(Pace p)
{
    if (p.rate == flat_out) {
        // From flat out, `slower` restores the remembered rate without halving it.
        return slower(p);
    }
    p.before_flat = p.rate;
    p.rate = flat_out;
    return p;
}

Pace toggle_pause(Pace p)
{
    p.paused = !p.paused;
    return p;
}

Pace step(Pace p, keys::Action a, bool at_prompt)
{
    switch (a) {
    case keys::Action::faster:
        return faster(p);
    case keys::Action::slower:
        return slower(p);
    case keys::Action::flat_out:
        return toggle_flat_out(p);
    case keys::Action::pause:
        return !at_prompt || p.paused ? toggle_pause(p) : p;
    default:
        return p;
    }
}

std::string describe(const Pace& p)
{
    // Tested first, so a pause hides the rate, which `p` still holds.
    if (p.paused) {
        return "paused";
    }
    if (p.rate == flat_out) {
        return "flat out";
    }
    return std::to_string(p.rate) + (p.rate == 1 ? " line/s" : " lines/s");
}

} // namespace speed
