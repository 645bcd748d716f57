// Test environment of the processor library and the formatter families: the
// ICU locale and time zone are pinned (en_US, UTC) so results do not depend
// on LANG or TZ, failed internal checks only reach a hook the tests read, a
// fixture collects those reports and another makes the three-form plural
// rule active.
#pragma once

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/catalogue/catalogue.h"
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

inline std::string U8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}
inline std::string U8(const std::u16string& s) {
  return U8(icu::UnicodeString(s.data(), static_cast<int32_t>(s.size())));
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

  // No report when `assertion` is null; otherwise the first report holds it.
  static void ExpectReport(const char* assertion) {
    if (assertion == nullptr) {
      EXPECT_TRUE(Reports().empty()) << JoinedReports();
    } else {
      ASSERT_FALSE(Reports().empty());
      EXPECT_NE(Reports()[0].find(assertion), std::string::npos) << JoinedReports();
    }
  }
};

// The Russian catalogue is active during each test: its plural rule is 0,
// the three-form rule.
class ThreeFormCatalogueTest : public AssertRecorder {
 protected:
  static const std::uint8_t* RussianCatalogue() {
    static const std::vector<std::uint8_t>* bytes = [] {
      std::ifstream in(std::string(MV_BINARY_DIR) + "/resources/ru/mvsetup_Kestrum.msg",
                       std::ios::binary);
      return new std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});  // kept
    }();
    return bytes->empty() ? nullptr : bytes->data();
  }
  void SetUp() override {
    AssertRecorder::SetUp();
    ASSERT_NE(RussianCatalogue(), nullptr);
    Common::SetActiveCatalogue(RussianCatalogue());
  }
  void TearDown() override {
    Common::SetActiveCatalogue(nullptr);
    AssertRecorder::TearDown();
  }
};

}  // namespace format_test
