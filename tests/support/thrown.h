// The error a call throws, for tests of code that reports failures by throwing
// Common::Error.
//
//   EXPECT_EQ(test_support::Thrown([&] { FileUtils::ReadBinaryFile(path); }).Code(), 0x25E000Bu);
#pragma once

#include <gtest/gtest.h>

#include "core/error/error.h"

namespace test_support {

// The Common::Error the call throws; a failed expectation and the empty error when it
// throws none.
template <typename Call>
Common::Error Thrown(Call call) {
  try {
    call();
  } catch (const Common::Error& error) {
    return error;
  }
  ADD_FAILURE() << "no Common::Error thrown";
  return {};
}

}  // namespace test_support
