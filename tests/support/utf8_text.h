// UTF-16 texts of the program (error messages, names) as UTF-8, for comparing them in tests.
//
//   EXPECT_EQ(test_support::Utf8(error.Message()), "Connection failed.");
#pragma once

#include <string>

#include "core/text/common_string.h"
#include "core/text/utf.h"

namespace test_support {

inline std::string Utf8(const Common::String& text) {
  std::string out;
  Utf16ToUtf8(out, text.c_str(), text.size());
  return out;
}

}  // namespace test_support
