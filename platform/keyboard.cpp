// The keyboard service: one key, unechoed.
#include "platform/keyboard.h"

#include "platform/trace.h"
#include "platform/wait.h"

int getch()
{
    platform::about_to_wait();
    const int k = platform::next_key();
    if (k < 0) {
        platform::end_of_input();
    }
    platform::trace_call("getch", k);
    return k;
}
