// The named subformats of the processor formatter, each with its table:
// choice and concord, number and size, time span, ellipsis and path
// ellipsis, error. Dates are compared with ICU's own output for the style.
#include <gtest/gtest.h>
#include <unicode/datefmt.h>

#include <cmath>

#include "core/format/processor/format_case.h"

namespace {

using format_test::FormatCase;
using Processor::String;
using Processor::Variant;

Variant S(const char16_t* text) { return Variant(String(text)); }

constexpr const char* kMsi = "Assertion failed: false, file processor/format/form_msi";

// The cases are tried from left to right, and a relation reads as limit, sign, value: 7 fails 0#
// and 1#, then 1<7 holds and gives "many". A text argument is compared by its length, so "abc"
// counts as 3. The first case that holds ends the search even when its text is empty, which is why
// 0#|0#x shows nothing for 0.
class ChoiceTable : public format_test::FormatTable {};
TEST_P(ChoiceTable, Chooses) { Check(); }

// A limit runs up to the first relation sign, so in 1|2#x the bar is part of it and 1 still
// matches. 0.5 is cut to 0 and matches 0. The pair <# holds for equal or greater: 1<#x takes 2 and
// 1 but not 0. NaN satisfies the equality of 3#. The empty variant raises a report and is then
// compared as 0.
INSTANTIATE_TEST_SUITE_P(
    Processor, ChoiceTable,
    testing::Values(
        FormatCase{"Zero", u"{0,choice,0#none|1#one|1<many}", {Variant(0)}, u"none"},
        FormatCase{"One", u"{0,choice,0#none|1#one|1<many}", {Variant(1)}, u"one"},
        FormatCase{"Many", u"{0,choice,0#none|1#one|1<many}", {Variant(7)}, u"many"},
        FormatCase{"NoMatch", u"[{0,choice,0#none|1#one|1<many}]", {Variant(-1)}, u"[]"},
        FormatCase{"EmptyStringByLength", u"[{0,choice,0#|0<({0})}]", {S(u"")}, u"[]"},
        FormatCase{"NonEmptyString", u"{0,choice,0#|0<({0})}", {S(u"abc")}, u"(abc)"},
        FormatCase{
            "StringPrefixPattern", u"{0,choice,0#|0<{0}. }done", {S(u"Saved")}, u"Saved. done"},
        FormatCase{"BlanksAroundLimitVanishTextKeepsItsBlank",
                   u"[{0,choice, 0 # text}]",
                   {Variant(0)},
                   u"[ text]"},
        FormatCase{"TextMayStartWithLess", u"{0,choice,1#<b>bold}", {Variant(1)}, u"<b>bold"},
        FormatCase{"TwoCharacterRelationAbove", u"{0,choice,1<#x}", {Variant(2)}, u"x"},
        FormatCase{"TwoCharacterRelationEqual", u"{0,choice,1<#x}", {Variant(1)}, u"x"},
        FormatCase{"TwoCharacterRelationBelow", u"[{0,choice,1<#x}]", {Variant(0)}, u"[]"},
        FormatCase{"BarInLimitBelongsToIt", u"{0,choice,1|2#x}", {Variant(1)}, u"x"},
        FormatCase{"QuotedText", u"{0,choice,1#\uF800a|b\uF800}", {Variant(1)}, u"a|b"},
        FormatCase{"NoRelationNeverMatches", u"[{0,choice,5}]", {Variant(5)}, u"[]"},
        FormatCase{"EmptyMatchEndsTheChoice", u"[{0,choice,0#|0#x}]", {Variant(0)}, u"[]"},
        FormatCase{"EmptyMatchAtMessageStart", u"{0,choice,0#|0#x}", {Variant(0)}, u""},
        FormatCase{"FractionLimitTruncates", u"{0,choice,0.5#half}", {Variant(0)}, u"half"},
        FormatCase{
            "NegativeLimit", u"{0,choice,-1#minus one|-1<other}", {Variant(-1)}, u"minus one"},
        FormatCase{"LessOrEqualSign", u"{0,choice,5\u2264five}", {Variant(5)}, u"five"},
        FormatCase{"Greater", u"{0,choice,5>less}", {Variant(3)}, u"less"},
        FormatCase{"DoubleValue", u"{0,choice,2#two|2<more}", {Variant(2.5)}, u"more"},
        FormatCase{"NaNCountsAsEqual", u"{0,choice,3#eq|3<gt}", {Variant(std::nan(""))}, u"eq"},
        FormatCase{"BoolByItsByte", u"{0,choice,0#no|1#yes}", {Variant(true)}, u"yes"},
        FormatCase{"ULong64", u"{0,choice,0#none|0<{0}}", {Variant(std::uint64_t{5})}, u"5"},
        FormatCase{
            "UnsupportedTypeCountsAsZero", u"{0,choice,0#zero}", {Variant()}, u"zero", kMsi}),
    format_test::CaseName);

class ConcordTable : public format_test::FormatTable {};
TEST_P(ConcordTable, ChoosesTheEnglishForm) { Check(); }

INSTANTIATE_TEST_SUITE_P(
    Processor, ConcordTable,
    testing::Values(
        FormatCase{"One", u"{0,concord,0#file|1#files}", {Variant(1)}, u"file"},
        FormatCase{"Zero", u"{0,concord,0#file|1#files}", {Variant(0)}, u"files"},
        FormatCase{"Two", u"{0,concord,0#file|1#files}", {Variant(2u)}, u"files"},
        FormatCase{"Fraction", u"{0,concord,0#file|1#files}", {Variant(1.5)}, u"files"},
        FormatCase{"RelationIsNotLookedAt", u"{0,concord,0<file|1>files}", {Variant(1)}, u"file"},
        FormatCase{"NestedCount", u"{0} {0,concord,0#file|1#files}", {Variant(3)}, u"3 files"},
        FormatCase{"EmptyMatchEnds", u"[{0,concord,0#|1#files}]", {Variant(1)}, u"[]"},
        FormatCase{"FallbackIsTheLastCase", u"{0,concord,0#one|5#five}", {Variant(2)}, u"five"}),
    format_test::CaseName);

// The plural rule comes from the active catalogue: the Russian one has rule 0.
class ThreeFormConcordTest : public format_test::ThreeFormCatalogueTest {};

// Form A goes to numbers ending in 1, B to those ending in 2 to 4 and C to the rest, but the
// endings 11 to 14 go to C: 21 is A, 111 is C. The sign is ignored, so -21 is A. 1.5 is B, where
// cutting it to 1 would have given A.
TEST_F(ThreeFormConcordTest, FormsOfTheSlavicRule) {
  const struct {
    Variant value;
    const char* form;
  } cases[] = {{Variant(1), "A"},   {Variant(21), "A"}, {Variant(101), "A"}, {Variant(2), "B"},
               {Variant(3), "B"},   {Variant(24), "B"}, {Variant(0), "C"},   {Variant(5), "C"},
               {Variant(11), "C"},  {Variant(14), "C"}, {Variant(25), "C"},  {Variant(111), "C"},
               {Variant(-21), "A"}, {Variant(1.5), "B"}};
  for (const auto& c : cases) {
    EXPECT_EQ(format_test::U8(format_test::Format(u"{0,concord,0#A|1#B|2#C}", {c.value})), c.form)
        << format_test::U8(c.value.ToString());
  }
  EXPECT_EQ(format_test::U8(format_test::Format(u"{0,concord,0#A|1#B}", {Variant(25)})), "B");
}

// The hex and simple styles take a 32-bit integer as unsigned: -1 gives FFFFFFFF and -2 gives
// 4294967296 - 2 = 4294967294. Style names must match exactly, so " hex" with its blank falls back
// to the plain number 255. A string gives no text under number, while size passes it through.
class NumberSizeTable : public format_test::FormatTable {};
TEST_P(NumberSizeTable, Formats) { Check(); }

// 1024.0 comes first so that the product is computed in double throughout; as int, 1024 to the
// fourth power would overflow.
constexpr double kTB = 1024.0 * 1024 * 1024 * 1024;

// The automatic unit changes when the count passes 999, not 1023. 999 stays in bytes, and 1000
// becomes 1000 / 1024 = 0.977 KB. In the same way 1022976 is exactly 999 * 1024 and stays "999
// KB", while one byte more is divided by 1048576 and gives "0.976 MB". TB is the last unit, so
// 5000 of them stay TB. A style that names a unit fixes it: 1536000 in KB is 1,500.
INSTANTIATE_TEST_SUITE_P(
    Processor, NumberSizeTable,
    testing::Values(
        FormatCase{"Hex", u"{0,number,hex}", {Variant(255u)}, u"FF"},
        FormatCase{"HexOfNegativeLong", u"{0,number,hex}", {Variant(-1)}, u"FFFFFFFF"},
        FormatCase{"SimpleIsUnsigned", u"{0,number,simple}", {Variant(-2)}, u"4294967294"},
        FormatCase{"Long64NoGrouping", u"{0,number}", {Variant(std::int64_t{1234567})}, u"1234567"},
        FormatCase{"LongGrouping", u"{0,number}", {Variant(1234567)}, u"1,234,567"},
        FormatCase{"DoubleDefault", u"{0,number}", {Variant(2.5)}, u"2.5"},
        FormatCase{"StyleIsExact", u"{0,number, hex}", {Variant(255u)}, u"255"},
        FormatCase{"IntegerPattern", u"{0,number,integer,0000}", {Variant(42)}, u"0042"},
        FormatCase{"StringGivesNothing", u"[{0,number}]", {S(u"12")}, u"[]"},
        FormatCase{"HexOfDoubleAsserts",
                   u"[{0,number,hex}]",
                   {Variant(2.5)},
                   u"[]",
                   "false, file processor/format/form_hex"},
        FormatCase{"SizeAutomatic", u"{0,size}", {Variant(1536)}, u"1.5 KB"},
        FormatCase{"SizeInKB", u"{0,size,KB}", {Variant(1536000)}, u"1,500 KB"},
        FormatCase{"SizeStyleIsCaseSensitive", u"{0,size,kb}", {Variant(1536)}, u"1.5 KB"},
        FormatCase{"SizeZero", u"{0,size}", {Variant(0)}, u"0 bytes"},
        FormatCase{"Size999StaysBytes", u"{0,size}", {Variant(999)}, u"999 bytes"},
        FormatCase{"Size1000IsKB", u"{0,size}", {Variant(1000)}, u"0.977 KB"},
        FormatCase{"SizeMB", u"{0,size}", {Variant(10000000)}, u"9.537 MB"},
        FormatCase{"SizeThresholdKB", u"{0,size}", {Variant(1022976)}, u"999 KB"},
        FormatCase{"SizePastThresholdKB", u"{0,size}", {Variant(1022977)}, u"0.976 MB"},
        FormatCase{"SizeInBytes", u"{0,size,bytes}", {Variant(1536)}, u"1,536 bytes"},
        FormatCase{"SizeLargeTB", u"{0,size}", {Variant(5000 * kTB)}, u"5,000 TB"},
        FormatCase{"SizeOfText", u"{0,size}", {S(u"10 KB")}, u"10 KB"},
        FormatCase{
            "SizeOfULong64", u"{0,size,GB}", {Variant(std::uint64_t{3221225472ull})}, u"3 GB"}),
    format_test::CaseName);

class SpanTable : public format_test::FormatTable {};
TEST_P(SpanTable, Formats) { Check(); }

// The argument counts milliseconds, and the rest below a second is dropped: 59999 is 59 seconds.
// Only the low 32 bits are used, so 4294967296 + 61000 is 61 seconds. Hours are not wrapped at 24:
// 4294967295 ms are 4294967 seconds, which is 1193 hours (4294800) and 167 seconds, or 02:47. A
// date is refused although it holds a number.
INSTANTIATE_TEST_SUITE_P(
    Processor, SpanTable,
    testing::Values(
        FormatCase{"Seconds", u"{0,time_span}", {Variant(59999u)}, u"00:00:59"},
        FormatCase{"DoubleTruncated", u"{0,time_span}", {Variant(3600000.9)}, u"01:00:00"},
        FormatCase{"Low32BitsOnly",
                   u"{0,time_span}",
                   {Variant(std::int64_t{4294967296LL + 61000})},
                   u"00:01:01"},
        FormatCase{"Largest", u"{0,time_span}", {Variant(4294967295u)}, u"1193:02:47"},
        FormatCase{
            "HoursMinutesSeconds", u"{0,time_span,ignored}", {Variant(3723004)}, u"01:02:03"},
        FormatCase{"TextIsInvalid", u"{0,time_span}", {S(u"1")}, u"<invalid time span>", kMsi},
        FormatCase{
            "DateIsInvalid", u"{0,time_span}", {Variant::Date(5)}, u"<invalid time span>", kMsi}),
    format_test::CaseName);

// The maximum includes the three dots. For 12, 9 units remain, "Hello wor", and the cut goes back
// to just after the last blank: "Hello " and the dots. For 15 the 12 units "Hello world " end on a
// blank and stay whole. Without a blank the cut is made at the limit, 8 - 3 = 5 units: "Super...".
// A number is rendered first, so 1234567 is cut as "1,234,567". A maximum of 3 leaves no room for
// text and turns cutting off.
class EllipsisTable : public format_test::FormatTable {};
TEST_P(EllipsisTable, Shortens) { Check(); }

// A path keeps its tail and gives up leading parts until it fits. For /usr/local/share/doc/file
// the tail /doc/file has 9 units: with /usr/local/ and the dots it makes 11 + 3 + 9 = 23, with
// /usr/ 17, with / alone 13. A maximum of 20 takes the second, and 10 takes the shortest though it
// is still too long. Paths with one or two separators come back unchanged. Separators after the
// tenth are not counted, so the tail of the last row starts at the ninth and runs to the end.
INSTANTIATE_TEST_SUITE_P(
    Processor, EllipsisTable,
    testing::Values(
        FormatCase{"ShortText", u"{0,ellipsis,10}", {S(u"abc")}, u"abc"},
        FormatCase{"LengthEqualsMax", u"{0,ellipsis,10}", {S(u"0123456789")}, u"0123456789"},
        FormatCase{"MaxThreeNeverCuts", u"{0,ellipsis,3}", {S(u"Hello world")}, u"Hello world"},
        FormatCase{"NoStyleNeverCuts", u"{0,ellipsis}", {S(u"Hello world")}, u"Hello world"},
        FormatCase{"OneWordHardCut", u"{0,ellipsis,8}", {S(u"Supercalifragilistic")}, u"Super..."},
        FormatCase{
            "WordBoundaryKeepsBlank", u"{0,ellipsis,12}", {S(u"Hello world again")}, u"Hello ..."},
        FormatCase{
            "LaterBoundary", u"{0,ellipsis,15}", {S(u"Hello world again")}, u"Hello world ..."},
        FormatCase{"NumberArgument", u"{0,ellipsis,5}", {Variant(1234567)}, u"1,..."},
        FormatCase{"PathFits",
                   u"{0,path_ellipsis,100}",
                   {S(u"/usr/local/bin/tool")},
                   u"/usr/local/bin/tool"},
        FormatCase{"PathOneSeparator", u"{0,path_ellipsis,2}", {S(u"a/b")}, u"a/b"},
        FormatCase{"PathTwoSeparators", u"{0,path_ellipsis,2}", {S(u"a/b/c")}, u"a/b/c"},
        FormatCase{"PathLongerThanMaxAnyway", u"{0,path_ellipsis,3}", {S(u"a/b/c/d")}, u"a/.../d"},
        FormatCase{"PathFourSeparators",
                   u"{0,path_ellipsis,16}",
                   {S(u"/usr/local/bin/tool")},
                   u"/.../bin/tool"},
        FormatCase{"PathSecondCandidate",
                   u"{0,path_ellipsis,20}",
                   {S(u"/usr/local/share/doc/file")},
                   u"/usr/.../doc/file"},
        FormatCase{"PathFirstCandidate",
                   u"{0,path_ellipsis,23}",
                   {S(u"/usr/local/share/doc/file")},
                   u"/usr/local/.../doc/file"},
        FormatCase{"PathLastCandidate",
                   u"{0,path_ellipsis,10}",
                   {S(u"/usr/local/share/doc/file")},
                   u"/.../doc/file"},
        FormatCase{"PathBackslashes",
                   u"{0,path_ellipsis,15}",
                   {S(u"C:\\dir\\sub\\file.txt")},
                   u"C:\\...\\file.txt"},
        FormatCase{"PathMixedSeparators",
                   u"{0,path_ellipsis,12}",
                   {S(u"a/bb\\cc/dd\\ee/ff")},
                   u"a/...\\ee/ff"},
        FormatCase{"PathOnlyTenSeparatorsCount",
                   u"{0,path_ellipsis,5}",
                   {S(u"/1/2/3/4/5/6/7/8/9/a/b/c")},
                   u"/.../9/a/b/c"}),
    format_test::CaseName);

class DateSubformatTest : public format_test::AssertRecorder {
 protected:
  // Takes ownership of the raw pointer that ICU's create functions return, so a formatter passed
  // in must not be used again.
  static std::string Icu(icu::DateFormat* format, double when) {
    std::unique_ptr<icu::DateFormat> owned(format);
    icu::UnicodeString text;
    owned->format(when, text);
    return format_test::U8(text);
  }
};

// Styles are matched exactly: " full" with its blank and "nonsense" both end in the short style,
// without a report. For date_time the style sets the date half alone; the time stays medium.
TEST_F(DateSubformatTest, StylesMatchIcu) {
  using F = icu::DateFormat;
  const icu::Locale en("en_US");
  const double when = 1700000000000.0;  // 2023-11-14 22:13:20 UTC
  const struct {
    const char16_t* pattern;
    icu::DateFormat* icu;
  } cases[] = {
      {u"{0,date}", F::createDateInstance(F::kShort, en)},
      {u"{0,date,medium}", F::createDateInstance(F::kMedium, en)},
      {u"{0,date,long}", F::createDateInstance(F::kLong, en)},
      {u"{0,date,full}", F::createDateInstance(F::kFull, en)},
      {u"{0,date,nonsense}", F::createDateInstance(F::kShort, en)},
      {u"{0,time}", F::createTimeInstance(F::kShort, en)},
      {u"{0,time,long}", F::createTimeInstance(F::kLong, en)},
      {u"{0,date_time}", F::createDateTimeInstance(F::kShort, F::kMedium, en)},
      {u"{0,date_time,full}", F::createDateTimeInstance(F::kFull, F::kMedium, en)},
      {u"{0,date_time, full}", F::createDateTimeInstance(F::kShort, F::kMedium, en)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_test::U8(format_test::Format(c.pattern, {Variant::Date(when)})),
              Icu(c.icu, when))
        << format_test::U8(std::u16string(c.pattern));
  }
  EXPECT_TRUE(format_test::Reports().empty());
}

TEST_F(DateSubformatTest, ArgumentTypes) {
  // 32-bit integers are seconds, 64-bit integers and doubles milliseconds: 86400 and 86400000 are
  // both one day after the epoch. That is midnight UTC, so a time zone behind UTC would show
  // 1/1/70 here.
  const std::string day =
      format_test::U8(format_test::Format(u"{0,date}", {Variant::Date(86400000.0)}));
  EXPECT_EQ(day, "1/2/70");
  EXPECT_EQ(format_test::U8(format_test::Format(u"{0,date}", {Variant(86400)})), day);  // seconds
  EXPECT_EQ(format_test::U8(format_test::Format(u"{0,date}", {Variant(86400u)})), day);
  EXPECT_EQ(format_test::U8(format_test::Format(u"{0,date}", {Variant(std::int64_t{86400000})})),
            day);
  EXPECT_EQ(format_test::U8(format_test::Format(u"{0,date}", {Variant(86400000.0)})), day);
  EXPECT_EQ(format_test::U8(format_test::Format(u"{0,date}", {S(u"tomorrow")})), "tomorrow");
  EXPECT_TRUE(format_test::Reports().empty());
  EXPECT_EQ(format_test::U8(format_test::Format(u"{0,date}", {Variant(true)})), "<invalid date>");
  EXPECT_EQ(format_test::Reports().size(), 1u);
}

// The third placeholder returns to the long style after a full one, with the date of the second: a
// formatter carried over without a look at the style would print the second part twice.
TEST_F(DateSubformatTest, AlternatingStylesRecreateTheCachedFormatter) {
  using F = icu::DateFormat;
  const icu::Locale en("en_US");
  const double a = 1700000000000.0;
  const double b = 1600000000000.0;
  const std::string expected = Icu(F::createDateInstance(F::kLong, en), a) + " / " +
                               Icu(F::createDateInstance(F::kFull, en), b) + " / " +
                               Icu(F::createDateInstance(F::kLong, en), b);
  EXPECT_EQ(format_test::U8(format_test::Format(u"{0,date,long} / {1,date,full} / {1,date,long}",
                                                {Variant::Date(a), Variant::Date(b)})),
            expected);
}

class ErrorSubformatTest : public format_test::AssertRecorder {
 protected:
  // The site's values can be traced in the output: 0x1234ABCD is what the tag style prints, and
  // 210 is the number in "F : Open(210)".
  static Common::Error OpenError() {
    return Common::Error(0x40007, u"Error occurred while opening the file.",
                         {Common::ErrorParam::Narrow("path", "/tmp/a")},
                         Common::ErrorSite{0x1234ABCDull, "F", "Open", 210});
  }
  static std::string Run(const char16_t* pattern, const Variant& argument) {
    return format_test::U8(format_test::Format(pattern, {argument}));
  }
};

TEST_F(ErrorSubformatTest, FullTextOfOneRecord) {
  const std::string expected =
      "Error occurred while opening the file.\n\n    Error code: 0x40007"
      "\n    path = \"/tmp/a\",\n    $module = \"mvsetup_Kestrum_lxa64_43601\"\n    F : Open(210)";
  EXPECT_EQ(Run(u"{0}", Variant(OpenError())), expected);
  EXPECT_EQ(Run(u"{0,error,full}", Variant(OpenError())), expected);
  EXPECT_EQ(Run(u"[{0,error}]", Variant(OpenError())), "[]");
}

TEST_F(ErrorSubformatTest, Items) {
  // AddPosixError hangs a record with the field "code" under the error, and Reason fetches it; the
  // code row needs that record, since OpenError itself is given only "path". A field that is not
  // there reads as 0 and gives "0 (0x0)".
  Common::Error with_errno = OpenError();
  Common::AddPosixError(with_errno, 2);
  const Variant errno_record(with_errno.Reason());
  const struct {
    const char16_t* pattern;
    Variant argument;
    const char* text;
  } cases[] = {
      {u"{0,error,code}", Variant(Common::Error(0x10073, MV_ERROR_SITE("T"))), "0x10073"},
      {u"{0,error,code}", Variant(Common::Error()), "0x0"},
      {u"{0,error,tag}", Variant(OpenError()), "0x1234ABCD"},
      {u"{0,error,tag}", Variant(Common::Error()), "0x0"},
      {u"{0,error,field,code}", errno_record, "2 (0x2)"},
      {u"{0,error,field,nosuch}", errno_record, "0 (0x0)"},
      {u"{0,error,field,path}", Variant(OpenError()), "/tmp/a"},
      {u"{0,error,message}", Variant(OpenError()), "Error occurred while opening the file."},
      {u"{0,error,message}", Variant(Common::Error(0x40004, MV_ERROR_SITE("T"))), "Disk is full."},
      {u"[{0,error,message}]", Variant(Common::Error(0x50004, MV_ERROR_SITE("T"))), "[]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.pattern, c.argument), c.text) << format_test::U8(std::u16string(c.pattern));
  }
  EXPECT_TRUE(format_test::Reports().empty()) << JoinedReports();
}

TEST_F(ErrorSubformatTest, ChainOfThreeBlocksDeepestLast) {
  Common::Error top(0x10001, u"Top.", Common::ErrorSite{1, "a.cc", "Top", 1234});
  Common::Error middle(0x40004, Common::ErrorSite{2, "b.cc", "Middle", 2});
  Common::AddPosixError(middle, 28, Common::ErrorSite{3, "c.cc", "Bottom", 3});
  top.SetReason(middle);
  const std::string text = Run(u"{0}", Variant(top));
  const std::string expected =
      "Top.\n\n    Error code: 0x10001\n    $module = \"mvsetup_Kestrum_lxa64_43601\""
      "\n    a.cc : Top(1,234)"
      "\nDisk is full.\n\n    Error code: 0x40004\n    $module = \"mvsetup_Kestrum_lxa64_43601\""
      "\n    b.cc : Middle(2)";
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  const std::string errno_block = text.substr(expected.size());
  // rfind with position 0 can match only at the start, so this is a starts-with test. The last
  // block is checked in pieces, which leaves the wording for errno 28 open.
  EXPECT_EQ(errno_block.rfind("\n", 0), 0u);
  EXPECT_NE(errno_block.find("Error code: 0xFFF1"), std::string::npos) << errno_block;
  EXPECT_NE(errno_block.find("c.cc : Bottom(3)"), std::string::npos) << errno_block;
}

// Without a message the result starts at the blank line, and the empty site leaves just the colon
// and "(0)"; no $module line appears.
TEST_F(ErrorSubformatTest, EmptyErrorBlock) {
  EXPECT_EQ(Run(u"{0}", Variant(Common::Error())), "\n\n    Error code: 0x0\n     : (0)");
}

TEST_F(ErrorSubformatTest, NonErrorArgumentAssertsAndThrows) {
  EXPECT_THROW(Run(u"{0,error,code}", S(u"text")), Variant::Error);
  ASSERT_EQ(format_test::Reports().size(), 1u);
  EXPECT_NE(format_test::Reports()[0].find(
                "a->GetType() == Variant::TError, file processor/format/form_err"),
            std::string::npos);
}

}  // namespace
