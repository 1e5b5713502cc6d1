// The timing service: `delay`, a wait through the platform's one wait.
#include "platform/timing.h"

#include "platform/recording.h"
#include "platform/trace.h"
#include "platform/wait.h"

void delay(unsigned milliseconds)
{
    platform::trace_call("delay", milliseconds);
    platform::record_screen(false); // the screen shown from the delay's start
    platform::wait_until(platform::Clock::now() + std::chrono::milliseconds(milliseconds));
}
