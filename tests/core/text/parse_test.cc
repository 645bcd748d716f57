/*
 * Checks two kinds of number readers in narrow and wide form. ParseNumber must accept the whole
 * text and reports success by its result, while the StringToUInt forms take the decimal digits at
 * the start, ignore the rest and give 0 when there are none. The tables run each text through both
 * widths, and the single tests cover lengths, positions and units above 127.
 */
#include "core/text/parse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ParseCase {
  const char* name;
  std::string text;  // ASCII: the UTF-16 form widens each byte
  unsigned base;
  bool ok;
  std::uint64_t value;  // also checked on failure: the value accumulated so far
};

class ParseNumberTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumberTest, NarrowAndWideAgree) {
  const ParseCase& c = GetParam();
  // A value that no other row expects, so it shows whether the output was written: empty text
  // leaves it at 99, text of blanks sets it to 0.
  std::uint64_t narrow = 99;
  EXPECT_EQ(ParseNumberA(narrow, c.text.c_str(), c.base), c.ok);
  EXPECT_EQ(narrow, c.value);
  const Common::String wide(c.text.begin(), c.text.end());
  std::uint64_t value = 99;
  EXPECT_EQ(ParseNumber(value, wide.c_str(), c.base), c.ok);
  EXPECT_EQ(value, c.value);
}

// Base 10 also reads hex marked by a 0x prefix or an h suffix, but not by both; the other bases
// take no markers. On overflow the last value that fitted stays. For 18446744073709551616 the
// multiplication still gives 18446744073709551610 and adding 6 fails; with one digit more after
// the maximum the multiplication itself fails.
const ParseCase kParseCases[] = {
    {"Decimal", "31", 10, true, 31},
    {"BlanksAround", "  12  ", 10, true, 12},
    {"HexPrefix", "0x1F", 10, true, 31},
    {"HexPrefixUpper", "0X10", 10, true, 16},
    {"HexSuffix", "1Fh", 10, true, 31},
    {"HexSuffixWithBlanks", " 10H  ", 10, true, 16},
    {"InnerBlank", "1 2", 10, false, 1},
    {"PrefixOnly", "0x", 10, false, 0},
    {"PrefixAndSuffix", "0x10h", 10, false, 16},
    {"PrefixWithoutDigit", "x10", 10, false, 0},
    {"PrefixAfterValue", "1x0", 10, false, 1},
    {"PrefixTwice", "0x0x1", 10, false, 0},
    {"SuffixAlone", "h", 10, false, 0},
    {"TextAfterSuffix", "1h2", 10, false, 1},
    {"HexLetterWithoutMarker", "1F", 10, false, 1},
    {"Negative", "-1", 10, false, 0},
    {"Plus", "+1", 10, false, 0},
    {"Empty", "", 10, false, 99},
    {"OnlyBlanks", "   ", 10, false, 0},
    {"TabIsNotBlank", "\t1", 10, false, 0},
    {"Max", "18446744073709551615", 10, true, UINT64_MAX},
    {"AdditionOverflows", "18446744073709551616", 10, false, 18446744073709551610ull},
    {"MultiplicationOverflows", "184467440737095516150", 10, false, UINT64_MAX},
    {"Base16", "ff", 16, true, 255},
    {"Base16NoPrefix", "0x10", 16, false, 0},
    {"Base16NoSuffix", "10h", 16, false, 16},
    {"Base16Max", "FFFFFFFFFFFFFFFF", 16, true, UINT64_MAX},
    {"Base16Overflow", "10000000000000000", 16, false, 0x1000000000000000ull},
    {"Base8DigitTooLarge", "78", 8, false, 7},
};
INSTANTIATE_TEST_SUITE_P(Table, ParseNumberTest, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseNumber, NonAsciiUnitFails) {
  std::uint64_t value = 0;
  // Cut to its low byte the second unit would read as another 1 and give 11.
  const char16_t text[] = {u'1', 0x0131 /* low byte '1' */, 0};
  EXPECT_FALSE(ParseNumber(value, text, 10));
  EXPECT_EQ(value, 1u);
}

TEST(ParseNumber, NullTextFails) {
  std::uint64_t value = 5;
  EXPECT_FALSE(ParseNumber(value, nullptr, 10));
  EXPECT_FALSE(ParseNumberA(value, nullptr, 10));
}

struct DecimalCase {
  const char* name;
  std::string text;
  std::uint64_t value;
};

class StringToUIntTest : public testing::TestWithParam<DecimalCase> {};

TEST_P(StringToUIntTest, AllFormsReadTheDecimalPrefix) {
  const DecimalCase& c = GetParam();
  // The 32-bit forms keep the low half of the 64-bit result: 4294967297 gives 1, and a text that
  // saturates gives 0xFFFFFFFF.
  const auto low = static_cast<std::uint32_t>(c.value);
  const Common::String wide(c.text.begin(), c.text.end());
  std::uint32_t v32 = 7;
  std::uint64_t v64 = 7;
  StringToUInt32A(c.text.c_str(), v32);
  EXPECT_EQ(v32, low);
  StringToUInt32A(c.text.c_str(), c.text.size(), v32);
  EXPECT_EQ(v32, low);
  StringToUInt64A(c.text.c_str(), c.text.size(), v64);
  EXPECT_EQ(v64, c.value);
  StringToUInt64(wide, v64);
  EXPECT_EQ(v64, c.value);
  StringToUInt32(wide, v32);
  EXPECT_EQ(v32, low);
  // The two extra units in front check that reading starts at the given position.
  StringToUInt32(u"##" + wide, 2, wide.size(), v32);
  EXPECT_EQ(v32, low);
}

const DecimalCase kDecimalCases[] = {
    {"Plain", "42", 42},
    {"LeadingWhiteAndTrailingText", " \t42 apples", 42},
    {"PlusSign", "+7", 7},
    {"MinusWrapsLikeStrtoull", "-1", UINT64_MAX},
    {"NoDigits", "abc", 0},
    {"Empty", "", 0},
    {"HexIsNotRead", "0x1F", 0},
    {"Saturates", "99999999999999999999999", UINT64_MAX},
    {"LowThirtyTwoBits", "4294967297", 4294967297ull},
};
INSTANTIATE_TEST_SUITE_P(Table, StringToUIntTest, testing::ValuesIn(kDecimalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StringToUInt, LengthLimitsTheText) {
  std::uint32_t value = 0;
  StringToUInt32A("12345", 3, value);
  EXPECT_EQ(value, 123u);
  StringToUInt32(u"a98765", 1, 2, value);
  EXPECT_EQ(value, 98u);
}

TEST(StringToUInt, LengthIsCutTo63Characters) {
  // The cut drops the final 2, which leaves 62 zeros and a 1.
  const std::string text = std::string(62, '0') + "12";  // 64 digits
  std::uint64_t value = 0;
  StringToUInt64A(text.c_str(), text.size(), value);
  EXPECT_EQ(value, 1u);
}

TEST(StringToUInt, PositionPastTheEndGivesZero) {
  std::uint32_t value = 9;
  // A start beyond the two units counts as empty text, so the old 9 is overwritten with 0.
  StringToUInt32(u"12", 5, 3, value);
  EXPECT_EQ(value, 0u);
}

TEST(StringToUInt, WideFormsKeepTheLowByteOfEachUnit) {
  std::uint64_t value = 0;
  // Unlike ParseNumber, these forms do not refuse a unit above 127 but read its low byte as a
  // digit.
  StringToUInt64(Common::String{u'4', 0x0132 /* low byte '2' */}, value);
  EXPECT_EQ(value, 42u);
}

}  // namespace
