// Conversions between UTF-16 (Common::String) and UTF-8 narrow text.
//
//   std::string narrow; Utf16ToUtf8(narrow, wide.c_str(), wide.size());
//   Common::String wide; bool ok = Utf8ToUtf16(wide, bytes, length);
#pragma once

#include <cstddef>
#include <string>

#include "core/text/common_string.h"

inline constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

// Output cleared first; converts up to max_units or the first NUL unit. Always true.
bool Utf16ToUtf8(std::string& out, const char16_t* units, std::size_t max_units);
// Output cleared first; converts up to max_bytes or the first NUL byte. True when
// every sequence was well formed (the output is complete either way).
bool Utf8ToUtf16(Common::String& out, const char* bytes, std::size_t max_bytes);
// The value forms of the above, for callers that take malformed input as it converts.
Common::String WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const Common::String& text);

namespace Common {
// Throwing forms for callers that need an exception.
std::string ConvertToUtf8(const Common::String& text);
Common::String ConvertFromUtf8(const std::string& text);
}  // namespace Common
