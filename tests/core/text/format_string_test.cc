/*
 * Checks the replacement of numbered placeholders by running each case through the narrow and the
 * wide form and expecting the same text from both.
 */
#include "core/text/format_string.h"

#include <gtest/gtest.h>

namespace {

struct FormatStringCase {
  const char* name;
  std::string pattern;  // ASCII: the UTF-16 form widens each byte
  std::vector<std::string> arguments;
  std::string result;
};

Common::String Widen(const std::string& text) { return Common::String(text.begin(), text.end()); }

class FormatStringTest : public testing::TestWithParam<FormatStringCase> {};

TEST_P(FormatStringTest, NarrowAndWideAgree) {
  const FormatStringCase& c = GetParam();
  EXPECT_EQ(FormatStringA(c.pattern, c.arguments), c.result);
  std::vector<Common::String> wide_arguments;
  for (const auto& argument : c.arguments) wide_arguments.push_back(Widen(argument));
  EXPECT_EQ(FormatString(Widen(c.pattern), wide_arguments), Widen(c.result));
}

// A valid placeholder whose index is past the list stops all further replacement, so {5}{0} stays
// whole. Malformed braces are copied and the scan goes on: {x}{0} gives {x}a. Inserted text is not
// scanned again, even where it forms a placeholder with what follows. The last index is 2^32,
// which would become 0 if it were kept in 32 bits.
const FormatStringCase kFormatStringCases[] = {
    {"Plain", "{0} of {1}", {"3", "7"}, "3 of 7"},
    {"IndexPastListStops", "{0} of {1}", {"a"}, "a of {1}"},
    {"LaterValidIndexUntouchedAfterStop", "{5}{0}", {"a"}, "{5}{0}"},
    {"AnyOrder", "{1}{0}", {"a", "b"}, "ba"},
    {"Repeated", "{0}-{0}", {"x"}, "x-x"},
    {"UnusedArguments", "only {1}", {"a", "b", "c"}, "only b"},
    {"NoRescanOfArgument", "{0}", {"{0}"}, "{0}"},
    {"ArgumentMakingPlaceholderWithNextText", "{0}0}", {"{"}, "{0}"},
    {"NotADigit", "{x}{0}", {"a"}, "{x}a"},
    {"DoubleOpen", "{{0}", {"a"}, "{a"},
    {"LeadingZeros", "{01}", {"a", "b"}, "b"},
    {"Unclosed", "{0", {"a"}, "{0"},
    {"DigitsNotClosed", "{12x}{0}", {"a"}, "{12x}a"},
    {"EmptyBraces", "{}{0}", {"a"}, "{}a"},
    {"BraceAtEnd", "a{", {"x"}, "a{"},
    {"EmptyArgument", "[{0}]", {""}, "[]"},
    {"NoArguments", "{0}", {}, "{0}"},
    {"HugeIndexDoesNotWrap", "{4294967296}", {"a"}, "{4294967296}"},
};
INSTANTIATE_TEST_SUITE_P(Table, FormatStringTest, testing::ValuesIn(kFormatStringCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatString, KeepsNonAsciiUnits) {
  // The last character takes two UTF-16 units, and both must come through unchanged.
  EXPECT_EQ(FormatString(u"\u00C9t\u00E9 {0}", {u"\U0001F600"}), u"\u00C9t\u00E9 \U0001F600");
}

}  // namespace
