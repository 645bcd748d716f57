// Common::String, the UTF-16 string of the core, the file layer and the
// formatters: native-order 16-bit units, always NUL-terminated storage.
#pragma once

#include <string>

namespace Common {
using String = std::u16string;
}  // namespace Common
