/*
 * Checks how control characters are escaped, and that HasControls is true exactly when
 * EscapeControls changes the text.
 */
#include "core/text/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
  const char* name;
  std::string text;
  bool keepLineFeeds;
  std::string escaped;
};

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, KeepsOneValueOnOneLine) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(EscapeControls(c.text, c.keepLineFeeds), c.escaped);
  EXPECT_EQ(HasControls(c.text, c.keepLineFeeds), c.escaped != c.text);
}

// Line feed and carriage return have short forms and the others become two hex digits, so 0x1B
// gives \x1b. A backslash already in the text stays single. Strings with a length argument need it
// where a NUL lies inside, since a plain literal would end there.
INSTANTIATE_TEST_SUITE_P(
    Cases, Escape,
    ::testing::Values(EscapeCase{"Plain", "/var/tmp \\x", false, "/var/tmp \\x"},
                      EscapeCase{"ForgedReportLine", "/x\n[Result] Success", false,
                                 "/x\\n[Result] Success"},
                      EscapeCase{"CarriageReturnAndOthers", std::string("a\rb\x01\x1b\x7f", 6),
                                 false, "a\\rb\\x01\\x1b\\x7f"},
                      EscapeCase{"NulByte", std::string("a\0b", 3), false, "a\\x00b"},
                      EscapeCase{"TabStays", "a\tb", false, "a\tb"},
                      EscapeCase{"Utf8Stays", "\xC3\xA9t\xC3\xA9", false, "\xC3\xA9t\xC3\xA9"},
                      EscapeCase{"LineFeedsKept", "a\nb\rc", true, "a\nb\\rc"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
