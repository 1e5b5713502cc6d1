// The backend for a window asked for and not to be had: graphics start-up fails with the
// reason, and the program ends as on a PC-98 without its display driver.
#include <poll.h>

#include <string>

#include "host/backend.h"
#include "host/process/signals.h"

namespace host {

namespace {

// PC98_DISPLAY=window with no window to be had.
class NoDisplay final : public Backend {
public:
    explicit NoDisplay(std::string why) : why_(std::move(why)) {}

    bool open_display(std::string& why) override
    {
        why = why_;
        return false;
    }

    void pump(machine::Machine& m, int timeout_ms) override
    {
        requests.keys_closed = true; // no window, no keyboard
        if (timeout_ms > 0) {
            ::poll(nullptr, 0, timeout_ms); // a timed wait still sleeps
        }
        // A signal caught while the window was being looked for (SIGTERM while the display
        // did not answer) is acted on here.
        take_signals(requests, m);
    }

    void present(machine::Machine& m) override
    {
        feed.echo.count = 0;
        m.beeps = 0;
        machine::take_changed(m);
    }

    void waiting(machine::Machine&) override {}

    void close(machine::Machine&) override {}

private:
    std::string why_;
};

} // namespace

std::unique_ptr<Backend> make_no_display(const std::string& why)
{
    return std::make_unique<NoDisplay>(why);
}

} // namespace host
