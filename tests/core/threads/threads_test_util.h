// Helpers of the thread-primitive tests: a recorder of failed-check reports (via
// the safe-assert event hook) and a bounded poll for conditions other threads
// bring about.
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

namespace threads_test {

// Collects the "Assertion failed: ..." reports made while it exists.
class AssertRecorder {
 public:
  AssertRecorder() : previous_(GetSafeAssertHook()) {
    active_.store(this);
    SetSafeAssertHook(&Hook);
  }
  ~AssertRecorder() {
    SetSafeAssertHook(previous_);
    active_.store(nullptr);
  }
  AssertRecorder(const AssertRecorder&) = delete;
  AssertRecorder& operator=(const AssertRecorder&) = delete;

  std::vector<std::string> Reports() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return reports_;
  }
  // How many reports contain `fragment`.
  int Count(std::string_view fragment) const {
    int n = 0;
    for (const std::string& report : Reports()) n += report.find(fragment) != std::string::npos;
    return n;
  }

 private:
  static void Hook(std::uint32_t, std::uint32_t, std::uint32_t, const char* text) {
    AssertRecorder* self = active_.load();
    if (self == nullptr || text == nullptr) return;
    std::string_view view(text);
    if (view.rfind("Assertion failed", 0) != 0) return;  // stack texts and others
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->reports_.emplace_back(view);
  }

  static inline std::atomic<AssertRecorder*> active_{nullptr};
  SafeAssertHook previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> reports_;
};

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
