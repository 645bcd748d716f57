// The formatter objects behind the subformats: radix and ICU number formats
// (format, parse, buffers), the size formatter (units, precision, parsing),
// the date formatter's parsing and the time-span formatter.
#include <gtest/gtest.h>
#include <unicode/calendar.h>

#include <cmath>
#include <memory>

#include "core/format/processor/date_format.h"
#include "core/format/processor/format_case.h"
#include "core/format/processor/processor_number_format.h"
#include "core/format/processor/processor_size_format.h"

namespace {

using format_test::U8;
using Processor::String;
using Processor::Variant;

// Kind 0 is the ICU format and kind 1 is radix 16; 2 and other values are radix 10. The caller
// owns the new formatter.
std::unique_ptr<Processor::NumberFormat> Number(int kind) {
  return std::unique_ptr<Processor::NumberFormat>(Processor::CreateNumberFormat(kind));
}

class NumberFormatTest : public format_test::AssertRecorder {
 protected:
  // The output starts as "old" to show that Format replaces its content; where a value can't be
  // formatted, the expected result is empty and not "old".
  static std::string Text(int kind, const Variant& value, int min_digits = 0) {
    String out(u"old");
    Number(kind)->Format(out, value, min_digits);
    return U8(out);
  }
};

TEST_F(NumberFormatTest, RadixFormatting) {
  EXPECT_EQ(Text(1, Variant(255u)), "FF");
  EXPECT_EQ(Text(1, Variant(255u), 4), "00FF");
  EXPECT_EQ(Text(2, Variant(255u)), "255");
  // The width of the argument type decides what a negative number looks like: -1 as a 32-bit value
  // gives eight F digits, while the 64-bit -1 gives 18446744073709551615.
  EXPECT_EQ(Text(1, Variant(-1)), "FFFFFFFF");
  EXPECT_EQ(Text(2, Variant(-1)), "4294967295");
  EXPECT_EQ(Text(2, Variant(std::int64_t{-1})), "18446744073709551615");
  EXPECT_EQ(Text(1, Variant(0u)), "0");
  EXPECT_EQ(Text(7, Variant(42u)), "42");  // any other kind is radix 10
  EXPECT_TRUE(format_test::Reports().empty());
  // A fractional value has no radix form: the output is emptied and one failed check is reported.
  EXPECT_EQ(Text(1, Variant(2.5)), "");
  ASSERT_EQ(format_test::Reports().size(), 1u);
  EXPECT_NE(format_test::Reports()[0].find("false, file processor/format/form_hex"),
            std::string::npos);
}

// When digits don't fit, the leading ones are dropped: 123456 in three places leaves "456". The
// minimum width is applied first, so 0xA with 8 digits is "0000000A" and its last four are "000A".
// The untouched "#" shows that no terminator is written.
TEST_F(NumberFormatTest, RadixBufferKeepsLeastSignificantDigits) {
  char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(Number(2)->FormatToBuffer(buffer, 3, Variant(123456u), 0), 3);
  EXPECT_EQ(std::u16string(buffer, 4), u"456#");
  EXPECT_EQ(Number(1)->FormatToBuffer(buffer, 4, Variant(0xAu), 8), 4);
  EXPECT_EQ(std::u16string(buffer, 4), u"000A");
}

// A 64-bit integer is written without grouping, a 32-bit one with it. Text and date values give an
// empty result silently, whereas a boolean also causes a report.
TEST_F(NumberFormatTest, IcuFormatting) {
  EXPECT_EQ(Text(0, Variant(2.5)), "2.5");
  EXPECT_EQ(Text(0, Variant(std::int64_t{1234567})), "1234567");
  EXPECT_EQ(Text(0, Variant(1234567)), "1,234,567");
  EXPECT_EQ(Text(0, Variant(1234567.891)), "1,234,567.891");
  EXPECT_EQ(Text(0, Variant(String(u"7"))), "");
  EXPECT_EQ(Text(0, Variant::Date(5)), "");
  EXPECT_TRUE(format_test::Reports().empty());
  EXPECT_EQ(Text(0, Variant(true)), "");
  EXPECT_EQ(format_test::Reports().size(), 1u);
  auto two = Number(0);
  two->SetMaximumFractionDigits(1);
  String out;
  two->Format(out, Variant(1.26), 0);
  EXPECT_EQ(U8(out), "1.3");
}

// Either the whole text is written or nothing. The return value is the full length in both cases,
// so 6 for a capacity of 4 tells the caller what is needed. A capacity of exactly 6 is enough,
// with no room kept for a terminator.
TEST_F(NumberFormatTest, IcuBufferOnlyWhenItFits) {
  char16_t buffer[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(Number(0)->FormatToBuffer(buffer, 4, Variant(12345), 0), 6);
  EXPECT_EQ(std::u16string(buffer, 6), u"######");
  EXPECT_EQ(Number(0)->FormatToBuffer(buffer, 6, Variant(12345), 0), 6);
  EXPECT_EQ(std::u16string(buffer, 6), u"12,345");
}

struct ParseCase {
  const char* name;
  int kind;
  const char16_t* text;
  double value;
  int consumed;
};

class NumberParseTable : public testing::TestWithParam<ParseCase> {};

// The count starts at -1, so a Parse that failed to set it would show. The sign bit is compared
// separately because -0.0 equals 0.0.
TEST_P(NumberParseTable, ValueAndConsumed) {
  const ParseCase& c = GetParam();
  std::int32_t consumed = -1;
  const double value = Number(c.kind)->Parse(String(c.text), &consumed);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(std::signbit(value), std::signbit(c.value));
  EXPECT_EQ(consumed, c.consumed);
}

// A "0x" prefix switches radix 10 to 16, so "-0x10" is -16. The switch also works after a further
// digit if the number began with 0: "01x5" keeps the 1 and gives 1 * 16 + 5 = 21, while "1x5" ends
// at the x. The ICU rows stop at the first character that is not part of the number.
INSTANTIATE_TEST_SUITE_P(Processor, NumberParseTable,
                         testing::Values(ParseCase{"NegativeHexPrefix", 2, u"-0x10", -16, 5},
                                         ParseCase{"PrefixOnly", 2, u"0x", 0, 2},
                                         ParseCase{"SecondSignEnds", 2, u"+-1", 0, 1},
                                         ParseCase{"ColonEnds", 2, u"12:30", 12, 2},
                                         ParseCase{"LettersEndRadix10", 2, u"12ab", 12, 2},
                                         ParseCase{"SignAloneIsNegativeZero", 2, u"-", -0.0, 1},
                                         ParseCase{"Empty", 2, u"", 0, 0},
                                         ParseCase{"XAfterLaterZeroDigit", 2, u"01x5", 21, 4},
                                         ParseCase{"XWithoutLeadingZeroEnds", 2, u"1x5", 1, 1},
                                         ParseCase{"Radix16LowerCase", 1, u"ff", 255, 2},
                                         ParseCase{"Radix16StopsAtG", 1, u"1g", 1, 1},
                                         ParseCase{"IcuGrouping", 0, u"1,234 x", 1234, 5},
                                         ParseCase{"IcuFraction", 0, u"1.5GB", 1.5, 3},
                                         ParseCase{"IcuNothing", 0, u"abc", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

std::unique_ptr<Processor::SizeFormat> Size() {
  return std::unique_ptr<Processor::SizeFormat>(Processor::CreateSizeFormat());
}

// The step to the next unit comes at 1000, although a KB is 1024 bytes, and the largest unit is 4
// even for 1e18. The second argument of ChoosePrecision is an upper limit; bytes have no fraction
// whatever the limit.
TEST(SizeFormatTest, UnitsAndPrecision) {
  auto size = Size();
  EXPECT_EQ(size->ChooseUnit(0, 999), 0);
  EXPECT_EQ(size->ChooseUnit(0, 1000), 1);
  EXPECT_EQ(size->ChooseUnit(2, 1000), 2);
  EXPECT_EQ(size->ChooseUnit(0, 1e18), 4);
  EXPECT_EQ(size->ChoosePrecision(Processor::kSizeUnitAuto, 3, 1536), 3);
  EXPECT_EQ(size->ChoosePrecision(Processor::kSizeUnitAuto, 1, 1536), 1);
  EXPECT_EQ(size->ChoosePrecision(Processor::kSizeUnitKB, -1, 150 * 1024), 1);  // no limit
  EXPECT_EQ(size->ChoosePrecision(Processor::kSizeUnitBytes, 5, 5000), 0);
}

class SizeFormatAsserts : public format_test::AssertRecorder {};

// 1536 bytes are 1.5 KB, which rounds to 2 without decimals, and 0.00146 MB, cut to three
// decimals. A bad precision keeps the unit text, a bad unit leaves nothing, and each adds one
// report in that order.
TEST_F(SizeFormatAsserts, FormatWithGivenPrecisionAndBadArguments) {
  auto size = Size();
  String out;
  size->Format(out, Processor::kSizeUnitKB, 0, 1536);
  EXPECT_EQ(U8(out), "2 KB");
  size->Format(out, Processor::kSizeUnitMB, 3, 1536);
  EXPECT_EQ(U8(out), "0.001 MB");
  EXPECT_TRUE(format_test::Reports().empty());
  size->Format(out, Processor::kSizeUnitKB, 4, 1536);
  EXPECT_EQ(U8(out), " KB");  // no number for a precision outside 0 to 3
  size->Format(out, 6, -1, 1536);
  EXPECT_EQ(U8(out), "");
  ASSERT_EQ(format_test::Reports().size(), 2u);
  EXPECT_NE(format_test::Reports()[0].find("tmpIndex < DISK_SIZE_FORMAT_COUNT"), std::string::npos);
  EXPECT_NE(format_test::Reports()[1].find("tmpDsu < DSU__SIZE"), std::string::npos);
  char16_t buffer[8];
  EXPECT_EQ(size->FormatToBuffer(buffer, 8, Processor::kSizeUnitAuto, -1, 1536), 6);
  // The string is built from the bare pointer, so this relies on the terminator that the size
  // formatter writes after the 6 units when there is room.
  EXPECT_EQ(std::u16string(buffer), u"1.5 KB");
}

struct SizeParseCase {
  const char* name;
  const char16_t* text;
  int unit;
  double value;
  int consumed;
};

class SizeParseTable : public testing::TestWithParam<SizeParseCase> {};

TEST_P(SizeParseTable, ValueAndConsumed) {
  const SizeParseCase& c = GetParam();
  std::int32_t consumed = -1;
  EXPECT_EQ(Size()->Parse(String(c.text), &consumed, c.unit), c.value);
  EXPECT_EQ(consumed, c.consumed);
}

constexpr double kTB = 1024.0 * 1024 * 1024 * 1024;

// Unit 5 means automatic, so an unknown unit gives 0 there, while a given unit is applied to the
// number: "2 XB" with unit 1 is 2 * 1024 = 2048. Both consume the number and the blank. A zero
// value ends the parse right after the number, hence 1 for "0 KB".
INSTANTIATE_TEST_SUITE_P(Processor, SizeParseTable,
                         testing::Values(SizeParseCase{"LowerCaseUnit", u"10 kb", 5, 10240, 5},
                                         SizeParseCase{"NoBlank", u"1.5GB", 5, 1610612736, 5},
                                         SizeParseCase{"PlainNumberInBytes", u"7", 0, 7, 1},
                                         SizeParseCase{"Terabytes", u"2 TB", 5, 2 * kTB, 4},
                                         SizeParseCase{"Bytes", u"3 bytes", 5, 3, 7},
                                         SizeParseCase{"UnknownUnitAutomatic", u"2 XB", 5, 0, 2},
                                         SizeParseCase{"UnknownUnitGiven", u"2 XB", 1, 2048, 2},
                                         SizeParseCase{"Zero", u"0 KB", 5, 0, 1},
                                         SizeParseCase{"NoNumber", u"KB", 5, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The input is in milliseconds: 3723004 is 1 h, 2 min, 3 s and 4 ms. Hours are not wrapped at 24,
// so the largest 32-bit value gives 1193 hours, and the return value is the length of the text.
TEST(TimeSpanFormatTest, Forms) {
  std::unique_ptr<Processor::TimeSpanFormat> span(Processor::CreateTimeSpanFormat());
  String out;
  EXPECT_EQ(span->Format(out, 3723004, false), 8);
  EXPECT_EQ(U8(out), "01:02:03");
  span->Format(out, 3723004, true);
  EXPECT_EQ(U8(out), "01:02:03.004");
  span->Format(out, 0, false);
  EXPECT_EQ(U8(out), "00:00:00");
  span->Format(out, 4294967295u, false);
  EXPECT_EQ(U8(out), "1193:02:47");
}

TEST(DateFormatTest, ParseByKind) {
  // A whole number of seconds, so formatting and parsing it again loses nothing.
  const double when = 1700000000000.0;  // 2023-11-14 22:13:20 UTC
  std::unique_ptr<Processor::DateFormat> date_time(Processor::CreateDateTimeFormat(0));
  String text;
  date_time->Format(text, &when);
  double parsed = 0;
  EXPECT_EQ(date_time->Parse(text, &parsed), 0);
  EXPECT_EQ(parsed, when);
  std::int64_t seconds = 0;
  EXPECT_EQ(date_time->ParseSeconds(text, &seconds), 0);
  EXPECT_EQ(seconds, 1700000000);

  // A date alone keeps the current time of day; a time alone lands on today.
  std::unique_ptr<Processor::DateFormat> date(Processor::CreateDateFormat(2));
  String day;
  date->Format(day, &when);
  // Read before Parse takes its own current time; the tolerance of 2000 ms below covers the gap
  // between the two. The remainder by 86400000, the milliseconds of a day, is the time of day, and
  // the quotient is the day.
  const double before = icu::Calendar::getNow();
  ASSERT_EQ(date->Parse(day, &parsed), 0);
  const double time_of_day = std::fmod(before, 86400000.0);
  EXPECT_NEAR(std::fmod(parsed, 86400000.0), time_of_day, 2000.0);
  EXPECT_EQ(std::floor(parsed / 86400000.0), std::floor(when / 86400000.0));

  std::unique_ptr<Processor::DateFormat> time(Processor::CreateTimeFormat(1));
  String clock;
  time->Format(clock, &when);
  ASSERT_EQ(time->Parse(clock, &parsed), 0);
  EXPECT_EQ(std::fmod(parsed, 86400000.0), std::fmod(when, 86400000.0));
  EXPECT_EQ(std::floor(parsed / 86400000.0), std::floor(icu::Calendar::getNow() / 86400000.0));
}

// The value 77 is a marker: a failed parse returns a nonzero status and must not write to the
// output.
TEST(DateFormatTest, FailedParseLeavesOutputs) {
  std::unique_ptr<Processor::DateFormat> date(Processor::CreateDateFormat(0));
  std::int64_t seconds = 77;
  EXPECT_NE(date->ParseSeconds(String(u"not a date"), &seconds), 0);
  EXPECT_EQ(seconds, 77);
}

// One day after the epoch gives "1/2/70". Unlike the ICU number buffer, a short buffer gets the
// leading part, "1/2", while the return value is still the full length of 6.
TEST(DateFormatTest, BufferTakesAtMostCapacityWithoutTerminator) {
  const double when = 86400000.0;
  std::unique_ptr<Processor::DateFormat> date(Processor::CreateDateFormat(0));
  char16_t buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
  EXPECT_EQ(date->FormatToBuffer(buffer, 3, &when), 6);  // "1/2/70"
  EXPECT_EQ(std::u16string(buffer, 8), u"1/2#####");
}

}  // namespace
