// The TextFormat formatter objects: the size formatter's units, precision
// and parsing, the ICU number formatter, the error block, the GUID text and
// the time span.
#include <gtest/gtest.h>

#include <memory>

#include "core/format/text/digits.h"
#include "core/format/text/formatters.h"
#include "core/format/text/text_format_case.h"
#include "core/format/text/text_number_format.h"
#include "core/format/text/text_size_format.h"

namespace {

using format_test::Reports;

// gtest builds a new fixture object per test, so digit settings left behind by one test cannot
// reach the next. Within a test the same formatter serves each call, which is what lets a later
// Format show whether earlier settings stick.
class SizeFormatTest : public format_test::AssertRecorder {
 protected:
  std::unique_ptr<TextFormat::SizeFormat> size_{TextFormat::CreateSizeFormat()};
};

TEST_F(SizeFormatTest, UnitsAndPrecision) {
  EXPECT_EQ(size_->GetFactor(0), 1.0);
  EXPECT_EQ(size_->GetFactor(4), 1024.0 * 1024 * 1024 * 1024);
  EXPECT_EQ(Common::String(size_->GetUnitText(1)), u" KB");
  // The switch to the next unit comes at 1000, not at the factor 1024, so 1000 bytes are shown as
  // a fraction of a KB. Values too large for the table stay in the last unit, TB.
  EXPECT_EQ(size_->ChooseUnit(999), 0);
  EXPECT_EQ(size_->ChooseUnit(1000), 1);
  EXPECT_EQ(size_->ChooseUnit(1e30), 4);
  // Fraction digits shrink as the number grows, which keeps about four significant digits. The
  // limits 10, 100 and 1000 belong to the shorter form: 10 takes two digits while 9.99 still takes
  // three.
  EXPECT_EQ(size_->ChoosePrecision(1000), 0);
  EXPECT_EQ(size_->ChoosePrecision(100), 1);
  EXPECT_EQ(size_->ChoosePrecision(10), 2);
  EXPECT_EQ(size_->ChoosePrecision(9.99), 3);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(SizeFormatTest, FormatsWithTheUnitAndDigits) {
  EXPECT_EQ(size_->Format(1536), u"1.5 KB");
  EXPECT_EQ(size_->Format(999), u"999 bytes");
  // 1536 / 1048576 is about 0.00146, and three fraction digits leave 0.001.
  EXPECT_EQ(size_->FormatInUnit(2, 1536), u"0.001 MB");
  // 512 / 3 adds about 170.67 bytes, so the value is 1706.67 / 1024 = 1.667 KB, rounded to one
  // digit.
  EXPECT_EQ(size_->FormatWithDigits(1536 + 512 / 3.0, 1), u"1.7 KB");
  // A given unit overrides the automatic choice: 1536.4 would otherwise be shown in KB. Zero
  // digits drop the .4, and the thousands are still grouped.
  EXPECT_EQ(size_->FormatInUnitWithDigits(0, 0, 1536.4), u"1,536 bytes");
  // The call above ended with zero fraction digits; had they stayed in force, 1.5 would come out
  // as 2 KB.
  EXPECT_EQ(size_->Format(1536), u"1.5 KB");  // the digits are set anew every time
  EXPECT_TRUE(Reports().empty());
}

// A bad unit falls back to a neutral value, empty text or a factor of 1.0, and execution goes on.
// The three calls leave three reports in total.
TEST_F(SizeFormatTest, UnitBeyondTheTableIsAFailedCheck) {
  EXPECT_EQ(size_->FormatInUnit(5, 1536), u"");
  EXPECT_EQ(size_->GetFactor(-1), 1.0);
  EXPECT_EQ(Common::String(size_->GetUnitText(9)), u"");
  // ASSERT rather than EXPECT, because the next line indexes the list and must not run on an empty
  // one.
  ASSERT_EQ(Reports().size(), 3u);
  EXPECT_NE(Reports()[0].find("unit < SU_SIZE, file text_format/size_format"), std::string::npos);
}

// Parse returns the number of characters it used and stores the value in bytes. "7 apples" uses
// only the digit, since a word that is no unit leaves the blank before it unread as well.
TEST_F(SizeFormatTest, ParsesNumbersWithOptionalUnits) {
  const struct {
    std::u16string text;
    std::int32_t read;
    double value;
  } cases[] = {{u"10 KB", 5, 10240},
               {u"10kb", 4, 10240},
               {u"7 apples", 1, 7},
               {u"1.5 mb", 6, 1572864},
               {u"2 TB", 4, 2 * 1024.0 * 1024 * 1024 * 1024},
               {u"3", 1, 3},
               {u"none", 0, -1}};
  for (const auto& c : cases) {
    // The start value -1 shows that a failed parse, as for "none", returns 0 and leaves the output
    // untouched.
    double value = -1;
    EXPECT_EQ(size_->Parse(c.text, value), c.read) << text_format_test::U8(c.text);
    EXPECT_EQ(value, c.value) << text_format_test::U8(c.text);
  }
  double value = 0;
  // The unit comes from the last argument and the text's own "KB" is not read, so one character is
  // used and 2 is scaled by the MB factor.
  EXPECT_EQ(size_->ParseInUnit(u"2 KB", value, 2), 1);
  EXPECT_EQ(value, 2 * 1024.0 * 1024);
}

TEST_F(SizeFormatTest, NumberFormatter) {
  std::unique_ptr<TextFormat::NumberFormat> number(TextFormat::CreateNumberFormatIcu());
  EXPECT_EQ(number->Format(1234567.891), u"1,234,567.891");
  EXPECT_EQ(number->Format(std::int64_t{-5}), u"-5");
  // 2^63 is one more than the largest signed 64-bit value. The digits still come out right, but
  // without grouping and with one report.
  EXPECT_EQ(number->Format(std::uint64_t{1} << 63), u"9223372036854775808");
  ASSERT_EQ(Reports().size(), 1u);
  number->SetMaximumFractionDigits(1);
  // 2.25 is exact in binary and so a true tie; ICU's default rounding goes to the even neighbour,
  // 2.2 rather than 2.3.
  EXPECT_EQ(number->Format(2.25), u"2.2");
  double value = 0;
  EXPECT_EQ(number->Parse(u"1,234.5 left", value), 7);
  EXPECT_EQ(value, 1234.5);
  value = 9;
  EXPECT_EQ(number->Parse(u"x", value), 0);
  EXPECT_EQ(value, 9);
}

class ErrorFormatTest : public format_test::AssertRecorder {
 protected:
  static Common::String Block(const Common::Error& error) {
    std::unique_ptr<TextFormat::ErrorFormat> format(TextFormat::CreateErrorFormat());
    return format->Format(error);
  }
  // Widens the narrow identity character by character, without any decoding, so that it can be
  // joined to the UTF-16 expected text.
  static Common::String Module() {
    const char* id = Common::kModuleIdentity;
    return Common::String(id, id + std::char_traits<char>::length(id));
  }
};

TEST_F(ErrorFormatTest, BlockOfARecordWithParameters) {
  const Common::Error error(0x40001, u"Cannot read.", {Common::ErrorParam::Number("code", 5)},
                            MV_ERROR_SITE_IN("core/file/posix_file", "Read"));
  // $module closes the parameter list although the test never passes it, and as the last entry it
  // has no comma. The line is read back from the record, so moving this code does not break the
  // test.
  const Common::String expected =
      u"Cannot read.\n    Error: 0x40001\n    code = 5 (0x5),\n"
      u"    $module = \"" +
      Module() +
      u"\"\n"
      u"    Read : core/file/posix_file(" +
      TextFormat::DecimalText(error.Line()) + u")";
  EXPECT_EQ(text_format_test::U8(Block(error)), text_format_test::U8(expected));
}

// Empty text is printed without quotes, and a number is shown as unsigned 64-bit, so -1 becomes
// 2^64 - 1 in both decimal and hexadecimal.
TEST_F(ErrorFormatTest, ParameterKinds) {
  const Common::Error error(
      7, u"m",
      {Common::ErrorParam::Wide("path", u""), Common::ErrorParam::Narrow("cmd", "ls -l"),
       Common::ErrorParam::Number("n", -1)},
      MV_ERROR_SITE_IN("f", "g"));
  const Common::String block = Block(error);
  EXPECT_NE(block.find(u"\n    path = ,\n"), Common::String::npos) << text_format_test::U8(block);
  EXPECT_NE(block.find(u"\n    cmd = \"ls -l\",\n"), Common::String::npos);
  EXPECT_NE(block.find(u"\n    n = 18446744073709551615 (0xFFFFFFFFFFFFFFFF),\n"),
            Common::String::npos);
}

TEST_F(ErrorFormatTest, SiteWithoutFunctionShowsTheTag) {
  const Common::Error error(0x2A, "narrow text",
                            Common::ErrorSite{0xBEEF, "some/file", nullptr, 3});
  const Common::String block = Block(error);
  // rfind isolates the last line: with a null function the tag stands there in place of the
  // function, file and line.
  EXPECT_EQ(block.substr(block.rfind(u'\n')), u"\n    Tag: 0xBEEF") << text_format_test::U8(block);
  EXPECT_EQ(block.substr(0, 25), u"narrow text\n    Error: 0x");
}

TEST_F(ErrorFormatTest, CausesFollowAsBlocksOfTheirOwn) {
  Common::Error head(0x10, u"head", MV_ERROR_SITE_IN("a", "A"));
  Common::Error cause(0x20, u"cause", MV_ERROR_SITE_IN("b", "B"));
  // A reason with code 0 is no failure and must not show up in the block. It is attached before
  // cause is handed to head, so head's chain is complete whether or not SetReason copies.
  cause.SetReason(Common::Error(0, u"success", MV_ERROR_SITE_IN("c", "C")));
  head.SetReason(cause);
  const Common::String block = Block(head);
  const Common::String cause_block = Block(cause);
  // The subtraction below is unsigned and would wrap if the head's block were not longer than the
  // cause's.
  ASSERT_GT(block.size(), cause_block.size());
  EXPECT_EQ(block.substr(block.size() - cause_block.size() - 1), u"\n" + cause_block);
  EXPECT_EQ(cause_block.find(u"success"), Common::String::npos);
  EXPECT_EQ(cause_block.substr(0, 25), u"cause\n    Error: 0x20\n   ");
}

TEST(GuidAndSpanFormatTest, Texts) {
  std::unique_ptr<TextFormat::GuidFormat> guids(TextFormat::CreateGuidFormat());
  Common::Guid guid;
  // Only the first field and the last byte are set, which shows the zero padding and the place of
  // Data4 in the final group.
  guid.Data1 = 0xAB;
  guid.Data4[7] = 0x1F;
  EXPECT_EQ(guids->Format(guid), u"000000AB-0000-0000-0000-00000000001F");
  std::unique_ptr<TextFormat::TimeSpanFormat> spans(TextFormat::CreateTimeSpanFormat());
  // 3723004 ms is 3600000 + 2 * 60000 + 3 * 1000 + 4. Only the milliseconds are padded, to three
  // digits; the flag decides whether they appear.
  EXPECT_EQ(spans->Format(3723004, true), u"1:2:3.004");
  EXPECT_EQ(spans->Format(3723004, false), u"1:2:3");
}

}  // namespace
