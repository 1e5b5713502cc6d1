// Screenshots: the composed screen saved under the next free numbered name.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// Saves the composed screen (`rgb`, 640 x 400) as edamaru-NNNN.png in the current directory,
// the first number whose file does not exist when the picture is written whole, and says so
// in one line on standard error (or why it could not). The name is taken only while it is
// free, so two programs running in the same directory never write the same file, and a
// write that fails takes no number. Returns the name saved, empty when none was. Called by a
// backend's screenshot key.
std::string save_screenshot(const std::uint8_t* rgb);

} // namespace host
