// A recorder of failed-check reports for tests: while it exists, the safe-assert
// event hook collects every "Assertion failed: ..." report (from any thread).
//
//   test_support::AssertRecorder recorder;
//   ...;
//   EXPECT_EQ(recorder.Count("Assertion failed: t,"), 1);
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diag/safe_assert.h"

namespace test_support {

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

// A fixture for tests of code that makes failed-check reports on purpose: they are
// recorded, and what they print on standard error is kept out of the test output.
class CheckReportsTest : public testing::Test {
 protected:
  void SetUp() override {
    recorder_.emplace();
    testing::internal::CaptureStderr();
  }
  void TearDown() override {
    testing::internal::GetCapturedStderr();
    recorder_.reset();
  }
  std::vector<std::string> Reports() const { return recorder_->Reports(); }

 private:
  std::optional<AssertRecorder> recorder_;
};

}  // namespace test_support
