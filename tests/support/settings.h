// The settings as the tests see them.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Every setting the parser reads, in the order it asks for them.
std::vector<std::string> setting_names();

} // namespace testing_support
