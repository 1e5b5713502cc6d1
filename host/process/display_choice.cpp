// The automatic display choice: headless when the keys come from a pipe or a file.
#include "host/process/display_choice.h"

#include <sys/stat.h>

namespace host {

Display resolve_display(Display asked, int stdin_fd)
{
    if (asked != Display::automatic) {
        return asked;
    }
    struct stat st;
    if (::fstat(stdin_fd, &st) != 0) {
        return asked; // nothing on standard input: started from a desktop, for instance
    }
    const bool keys_piped = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode);
    return keys_piped ? Display::headless : asked;
}

} // namespace host
