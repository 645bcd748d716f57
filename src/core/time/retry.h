// Common::Retry: the retry policy a caller hands to the agent-core client, for its requests
// or for one request: whether retries are allowed, how many attempts and how many seconds
// apart, and two optional predicates. count x interval x 1000 milliseconds, computed in
// 32-bit unsigned arithmetic, is the time budget of the retry decision.
//
//   const Common::Retry everyTwoSeconds{true, 5, 2, {}, {}};
#pragma once

#include <cstdint>
#include <functional>

#include "core/error/error.h"

namespace Common {

struct Retry {
  bool enabled = false;
  std::uint32_t count = 0;
  std::uint32_t interval = 0;  // seconds
  // The caller's verdict on a failure; may be empty.
  std::function<bool(const Common::Error&)> isRetryable;
  // True stops further retries; may be empty.
  std::function<bool()> cancel;
};

}  // namespace Common
