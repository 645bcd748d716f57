// Helpers of the thread-primitive tests: the shared recorder of failed-check
// reports and a bounded poll for conditions other threads bring about.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/diag/safe_assert.h"
#include "support/assert_recorder.h"

namespace threads_test {

using test_support::AssertRecorder;

// Polls `done` every millisecond for up to two seconds; true when it held.
template <typename Predicate>
bool WaitUntil(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - since)
                               .count());
}

// Reports go to the event hook only: no log lines or stack traces in test output.
inline const bool quiet_reports = (setenv("TOLVANE_SAFE_ASSERT", "event", 1), true);

}  // namespace threads_test
