/*
 * Runs one table through both the narrow and the UTF-16 trimming functions, so that they agree on
 * which characters count as white space at the ends.
 */
#include "core/text/trim.h"

#include <gtest/gtest.h>

namespace {

struct TrimCase {
  const char* name;
  std::string narrow;  // the UTF-16 case widens each byte to one unit
  std::string trimmed;
};

class TrimTest : public testing::TestWithParam<TrimCase> {};

// The unsigned loop variable matters: byte A0 must become U+00A0, and a signed char would be
// extended to FFA0.
Common::String Widen(const std::string& text) {
  Common::String wide;
  for (unsigned char c : text) wide.push_back(c);
  return wide;
}

TEST_P(TrimTest, NarrowAndWideAgree) {
  const TrimCase& c = GetParam();
  EXPECT_EQ(TrimA(c.narrow), c.trimmed);
  EXPECT_EQ(TrimW(Widen(c.narrow)), Widen(c.trimmed));
}

// Only the space and the codes 09 to 0D are trimmed, so 08, 85 and A0 stay.
const TrimCase kTrimCases[] = {
    {"BothEnds", "\t x \r\n", "x"},
    {"InnerSpaceKept", " a b ", "a b"},
    {"AllSixSpaces", " \t\n\v\f\rx\r\f\v\n\t ", "x"},
    {"AllWhite", " \t\r\n", ""},
    {"Empty", "", ""},
    {"Nothing", "abc", "abc"},
    {"HighByteIsNotSpace", "\xA0x\x85", "\xA0x\x85"},
    {"ControlBelowTabKept", "\x08x", "\x08x"},
};
INSTANTIATE_TEST_SUITE_P(Table, TrimTest, testing::ValuesIn(kTrimCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrimW, NonAsciiSpacesAreNotWhiteSpace) {
  // The ideographic space does not fit in one byte, so the shared table cannot cover it.
  const Common::String text = u"\u3000x\u00A0";
  EXPECT_EQ(TrimW(text), text);
}

}  // namespace
