// A table row of the processor formatter tests: pattern, arguments, the
// expected text and the failed check the row must report (if any).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/format/message_format.h"
#include "core/processor/format_test_env.h"

namespace format_test {

struct FormatCase {
  const char* name;
  std::u16string pattern;
  std::vector<Processor::Variant> arguments;
  std::u16string expected;
  const char* assertion = nullptr;  // text the report must contain; null: no report
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
inline void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

inline std::string U8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}
inline std::string U8(const std::u16string& s) { return U8(icu::UnicodeString(s.data(), static_cast<int32_t>(s.size()))); }

// Each call creates and destroys its own formatter, so no row can depend on state left by another.
inline Processor::String Format(const std::u16string& pattern,
                                const std::vector<Processor::Variant>& arguments) {
  std::unique_ptr<Processor::MessageFormat> format(Processor::CreateMessageFormat());
  Processor::String out;
  format->Format(out, Processor::String(pattern), arguments.data(),
                 static_cast<std::int32_t>(arguments.size()));
  return out;
}

// Takes the parameter through WithParamInterface because the test base already comes from
// AssertRecorder; TestWithParam would bring in a second one.
class FormatTable : public AssertRecorder, public testing::WithParamInterface<FormatCase> {
 protected:
  void Check() {
    const FormatCase& c = GetParam();
    EXPECT_EQ(U8(Format(c.pattern, c.arguments)), U8(c.expected));
    if (c.assertion == nullptr) {
      EXPECT_TRUE(Reports().empty()) << JoinedReports();
    } else {
      // A fatal check, since the next line reads the first report and needs one to exist. Later
      // reports are shown on failure but not compared.
      ASSERT_FALSE(Reports().empty());
      EXPECT_NE(Reports()[0].find(c.assertion), std::string::npos) << JoinedReports();
    }
  }
};

inline std::string CaseName(const testing::TestParamInfo<FormatCase>& info) {
  return info.param.name;
}

}  // namespace format_test
