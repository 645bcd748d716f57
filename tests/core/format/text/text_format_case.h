// A table row of the TextFormat tests: pattern, arguments, the expected text
// and the failed check the row must report first (if any).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/format/text/interfaces.h"
#include "core/processor/format_test_env.h"

namespace text_format_test {

struct TextCase {
  const char* name;
  std::u16string pattern;
  std::vector<TextFormat::Argument> arguments;
  std::u16string expected;
  const char* assertion = nullptr;  // text the first report must contain; null: no report
};

inline void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

using format_test::U8;

inline Common::String Format(const std::u16string& pattern,
                             const std::vector<TextFormat::Argument>& arguments) {
  std::unique_ptr<TextFormat::MessageFormat> format(TextFormat::CreateMessageFormat());
  return format->Format(pattern, arguments.data(), static_cast<std::uint32_t>(arguments.size()));
}

class TextTable : public format_test::AssertRecorder, public testing::WithParamInterface<TextCase> {
 protected:
  void Check() {
    const TextCase& c = GetParam();
    EXPECT_EQ(U8(Format(c.pattern, c.arguments)), U8(c.expected));
    ExpectReport(c.assertion);
  }
};

inline std::string CaseName(const testing::TestParamInfo<TextCase>& info) {
  return info.param.name;
}

}  // namespace text_format_test
