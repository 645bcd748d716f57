// The message of an installer error a call raises, for tests that compare it: the error
// kinds keep their one formatted message (Descr()). Header only, for any such kind.
//
//   EXPECT_EQ(test_support::RaisedMessage<FatalError>([&] { Extract("x"); }),
//             "Data file x is not found.");
#pragma once

#include <functional>
#include <string>

namespace test_support {

// The message of the `Kind` the call raises; "" when it raises nothing, "(no message)"
// for an error that was never formatted. Other exceptions pass through.
template <typename Kind>
std::string RaisedMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const Kind& error) {
    return error.Descr() != nullptr ? error.Descr() : "(no message)";
  }
  return "";
}

}  // namespace test_support
