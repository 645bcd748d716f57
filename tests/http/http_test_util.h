// Small helpers of the HTTP tests: error texts as UTF-8 and the error a call throws.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/error/error.h"
#include "core/text/utf.h"

namespace HttpTest {

inline std::string Narrow(const Common::String& text) {
  std::string out;
  Utf16ToUtf8(out, text.c_str(), text.size());
  return out;
}

inline std::string Narrow(const char16_t* text) {
  return text == nullptr ? std::string() : Narrow(Common::String(text));
}

// The Common::Error `call` throws; the empty error (and a test failure) when it returns.
template <typename Call>
Common::Error Thrown(Call&& call) {
  try {
    call();
  } catch (const Common::Error& error) {
    return error;
  }
  ADD_FAILURE() << "no Common::Error was thrown";
  return Common::Error();
}

}  // namespace HttpTest
