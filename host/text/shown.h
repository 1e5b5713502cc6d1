// Text from outside the program (a setting's value, a file's or a display's name) as a
// message quotes it: one line that cannot drive the terminal.
#pragma once

#include <string>

namespace host {

// `value` as it can be shown within one line of a message: control characters (C0, DEL and
// C1) and bytes that are not UTF-8 as escapes (\n, \t, \r, \xff), all else as it is. Used by
// the settings' errors and by every message that names a file or a display.
std::string shown(const char* value);
std::string shown(const std::string& value);

} // namespace host
