// Test environment of the processor library and its formatters: the ICU
// locale and time zone are pinned (en_US, UTC) so results do not depend on
// LANG or TZ, failed internal checks only reach a hook the tests read, and a
// fixture collects those reports.
#pragma once

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/diag/safe_assert.h"
#include "core/diag/trace.h"

namespace format_test {

inline bool PinEnvironment() {
  setenv("TOLVANE_SAFE_ASSERT", "event", 1);  // read once, at the first report
  setenv("TZ", "UTC", 1);
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
  return U_SUCCESS(status);
}
inline const bool kPinned = PinEnvironment();

inline std::vector<std::string>& Reports() {
  static std::vector<std::string> reports;
  return reports;
}

inline void RecordReport(std::uint32_t, std::uint32_t, std::uint32_t, const char* text) {
  if (text != nullptr && std::string(text).rfind("Assertion failed", 0) == 0) {
    Reports().emplace_back(text);
  }
}

// Collects the failed-check reports of one test.
class AssertRecorder : public testing::Test {
 protected:
  void SetUp() override {
    Reports().clear();
    SetSafeAssertHook(&RecordReport);
  }
  void TearDown() override { SetSafeAssertHook(&TraceTextA); }

  static std::string JoinedReports() {
    std::string all;
    for (const std::string& r : Reports()) all += r + "\n";
    return all;
  }
};

}  // namespace format_test
