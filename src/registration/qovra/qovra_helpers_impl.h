// The inside of the port setting's reading, for the tests of this folder: the port a
// setting's text gives and the line that reports a value out of range.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/common_string.h"

namespace QovraHelpers {

// The port `text` gives (read as strtoull does, cut to 32 bits); 43234 and the complaint
// "Invalid http port read <n>. Using default value: 43234" for a number outside 1..65535.
std::uint32_t PortFromSettingText(const Common::String& text, std::string& complaint);

}  // namespace QovraHelpers
