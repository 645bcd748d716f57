// A table row of the processor formatter tests: pattern, arguments, the
// expected text and the failed check the row must report (if any).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/format/processor/processor_message_format.h"
#include "core/processor/format_test_env.h"

namespace format_test {

struct FormatCase {
  const char* name;
  std::u16string pattern;
  std::vector<Processor::Variant> arguments;
  std::u16string expected;
  const char* assertion = nullptr;  // text the report must contain; null: no report
};

inline void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

inline Processor::String Format(const std::u16string& pattern,
                                const std::vector<Processor::Variant>& arguments) {
  std::unique_ptr<Processor::MessageFormat> format(Processor::CreateMessageFormat());
  Processor::String out;
  format->Format(out, Processor::String(pattern), arguments.data(),
                 static_cast<std::int32_t>(arguments.size()));
  return out;
}

class FormatTable : public AssertRecorder, public testing::WithParamInterface<FormatCase> {
 protected:
  void Check() {
    const FormatCase& c = GetParam();
    EXPECT_EQ(U8(Format(c.pattern, c.arguments)), U8(c.expected));
    ExpectReport(c.assertion);
  }
};

inline std::string CaseName(const testing::TestParamInfo<FormatCase>& info) {
  return info.param.name;
}

}  // namespace format_test
