// The keyboard service: one key, unechoed.
#include "platform/keyboard.h"

#include "platform/streams.h"
#include "platform/system.h"

int getch()
{
    platform::about_to_wait();
    const int k = platform::console_key();
    if (k < 0) {
        platform::end_of_input();
    }
    platform::trace_call("getch", k);
    return k;
}
