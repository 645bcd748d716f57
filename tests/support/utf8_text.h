// UTF-16 texts of the program (error messages, names) as UTF-8, for comparing them in tests.
//
//   EXPECT_EQ(test_support::Utf8(error.Message()), "Connection failed.");
#pragma once

#include <string>

#include "core/text/common_string.h"
#include "core/text/utf.h"

namespace test_support {

inline std::string Utf8(const Common::String& text) { return Common::ConvertToUtf8(text); }

// A text that may be absent (an error's optional parameter): empty then.
inline std::string Utf8(const char16_t* text) {
  return text == nullptr ? std::string() : Common::ConvertToUtf8(text);
}

}  // namespace test_support
