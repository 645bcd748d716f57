// The named TextFormat subformats, each with its table: number and size,
// choice and concord (also under the three-form plural rule), date, time and
// time span, ellipsis and path ellipsis, error.
#include <gtest/gtest.h>
#include <unicode/datefmt.h>

#include <cmath>

#include "core/format/text/text_format_case.h"

namespace {

using text_format_test::TextCase;
using TextFormat::Argument;

// Fixes a literal's type at signed 64 bits, so the kind of Argument it becomes does not depend on
// the type the compiler gives the literal.
constexpr std::int64_t I(std::int64_t v) { return v; }
// The unsigned counterpart; it matters for values such as ~U(0), where signed and unsigned
// handling give different text.
constexpr std::uint64_t U(std::uint64_t v) { return v; }

// Supplies an argument of a kind that choice and concord reject; its value plays no part.
Common::Guid AnyGuid() {
  Common::Guid guid;
  guid.Data1 = 7;
  return guid;
}

// Each subformat reports under its own file name, so a row also proves which subformat rejected
// the input. A row without one of these texts expects no report.
constexpr const char* kNumber = "false, file text_format/number_subformat";
constexpr const char* kSize = "false, file text_format/size_subformat";
constexpr const char* kChoice = "false, file text_format/choice_subformat";
constexpr const char* kConcord = "false, file text_format/concord_subformat";
constexpr const char* kTime = "false, file text_format/time_subformat";
constexpr const char* kTimeSpan = "false, file text_format/time_span_subformat";
constexpr const char* kEllipsis = "false, file text_format/ellipsis_subformat";
constexpr const char* kPath = "false, file text_format/path_ellipsis_subformat";
constexpr const char* kError = "false, file text_format/error_subformat";

class NumberSizeTable : public text_format_test::TextTable {};
TEST_P(NumberSizeTable, Formats) { Check(); }

// Kept as a double so that products such as 5000 * kTB do not overflow an integer.
constexpr double kTB = 1024.0 * 1024 * 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
    TextFormat, NumberSizeTable,
    testing::Values(
        TextCase{"LocaleDouble", u"{0,number}", {1234.5}, u"1,234.5"},
        TextCase{"SimpleDouble", u"{0,number,simple}", {1234.5}, u"1234.500000000"},
        TextCase{"HexDoubleGivesNothing", u"[{0,number,hex}]", {1234.5}, u"[]", kNumber},
        TextCase{"HexNegative", u"{0,number,hex}", {I(-255)}, u"-FF"},
        TextCase{"HexUnsignedZero", u"{0,number,hex}", {U(0)}, u"0"},
        TextCase{"HexMostNegative", u"{0,number,hex}", {INT64_MIN}, u"-8000000000000000"},
        TextCase{"SimpleNegative", u"{0,number,simple}", {I(-7)}, u"-7"},
        TextCase{"SimpleUnsigned", u"{0,number, simple }", {~U(0)}, u"18446744073709551615"},
        TextCase{"IntegerPattern", u"{0,number,integer,0000}", {I(42)}, u"0042"},
        TextCase{"IntegerPatternDouble", u"{0,number,integer,0.00}", {2.5}, u"2.50"},
        TextCase{"RejectedPatternGivesPlainDigits",
                 u"{0,number,integer,0.0.0}",
                 {I(-42)},
                 u"-42",
                 kNumber},
        TextCase{
            "RejectedPatternDouble", u"{0,number,integer,0.0.0}", {1.5}, u"1.500000000", kNumber},
        TextCase{"NumberOfText", u"[{0,number}]", {u"12"}, u"[]", kNumber},
        TextCase{"SizeAutomatic", u"{0,size}", {I(1536)}, u"1.5 KB"},
        TextCase{"SizeBytesStay", u"{0,size}", {U(999)}, u"999 bytes"},
        TextCase{"SizeThousandIsKB", u"{0,size}", {1000.0}, u"0.977 KB"},
        TextCase{"SizeMB", u"{0,size}", {I(10000000)}, u"9.537 MB"},
        TextCase{"SizeTB", u"{0,size}", {5000 * kTB}, u"5,000 TB"},
        TextCase{"SizeInUnit", u"{0,size,MB}", {I(1536)}, u"0.001 MB"},
        TextCase{"SizeStyleIsCaseSensitive", u"{0,size,kb}", {I(1536)}, u"1.5 KB", kSize},
        TextCase{"SizeOfText", u"[{0,size}]", {u"1536"}, u"[]", kSize}),
    text_format_test::CaseName);

// Cases are tried from left to right and the first match ends the search, even when its text is
// empty. '#' asks for equality and '<' for an argument above the limit; text arguments are
// compared by their length.
class ChoiceTable : public text_format_test::TextTable {};
TEST_P(ChoiceTable, Chooses) { Check(); }

// "<#" and U+2264 both mean limit less than or equal to argument, but in "1#<b>bold" the '#' has
// already ended the relation and '<' is text. Blanks around the limit are skipped, those after the
// relation are kept. U+F800 quoting keeps '|' from splitting a case. 2^63 is above the largest
// signed limit and must not turn negative, or neither case would match. NaN is neither below nor
// above 3, so it is taken as equal.
INSTANTIATE_TEST_SUITE_P(
    TextFormat, ChoiceTable,
    testing::Values(
        TextCase{"None", u"{0,choice,0#none|1#one|1<many}", {I(0)}, u"none"},
        TextCase{"One", u"{0,choice,0#none|1#one|1<many}", {I(1)}, u"one"},
        TextCase{"Many", u"{0,choice,0#none|1#one|1<many}", {I(7)}, u"many"},
        TextCase{"NoCaseMatches", u"[{0,choice,0#none|1#one|1<many}]", {I(-1)}, u"[]"},
        TextCase{"NegativeLimit", u"{0,choice,-1#minus one|-1<other}", {I(-1)}, u"minus one"},
        TextCase{"EmptyTextByLength", u"[{0,choice,0#|0<({0})}]", {u""}, u"[]"},
        TextCase{"TextByLength", u"{0,choice,0#|0<({0})}", {u"abc"}, u"(abc)"},
        TextCase{
            "OnlyWhenNotEmpty", u"Saved{1,choice,0< on {1}}.", {I(0), u"disk"}, u"Saved on disk."},
        TextCase{"BlanksAroundTheLimit", u"[{0,choice, 0 # text}]", {I(0)}, u"[ text]"},
        TextCase{"TextStartingWithLess", u"{0,choice,1#<b>bold}", {I(1)}, u"<b>bold"},
        TextCase{"TwoCharacterRelation", u"{0,choice,1<#x}", {I(1)}, u"x"},
        TextCase{"QuotedText", u"{0,choice,1#\uF800a|b\uF800}", {I(1)}, u"a|b"},
        TextCase{"UnreadableLimit", u"[{0,choice,x#y}]", {I(0)}, u"[]", kChoice},
        TextCase{"GuidIsNotAccepted", u"[{0,choice,0#a}]", {AnyGuid()}, u"[]", kChoice},
        TextCase{"EmptyMatchEndsTheChoice", u"[{0,choice,0#|0#x}]", {I(0)}, u"[]"},
        TextCase{"UnsignedAboveEveryLimit",
                 u"{0,choice,9223372036854775807#max|0<above}",
                 {U(1) << 63},
                 u"above"},
        TextCase{"DoubleComparesAsDouble", u"{0,choice,2#two|2<more}", {2.5}, u"more"},
        TextCase{"NaNCountsAsEqual", u"{0,choice,3#eq|3<gt}", {std::nan("")}, u"eq"},
        TextCase{"LessOrEqualSign", u"{0,choice,5\u2264five}", {I(5)}, u"five"}),
    text_format_test::CaseName);

// The number selects a plural category and the category selects the case: 0 for exactly one, 1 for
// anything else, including zero and 1.5.
class ConcordTable : public text_format_test::TextTable {};
TEST_P(ConcordTable, ChoosesTheEnglishForm) { Check(); }

// The number before the relation is a category, not a limit, so '<' and '>' work like '#'. For
// "0#one|5#five" the value 2 gives category 1, which has no case, and the last case is used. A
// case with empty text still counts as found and does not lead to that fallback. Text takes
// category 0 and a GUID gives nothing, both with a report.
INSTANTIATE_TEST_SUITE_P(
    TextFormat, ConcordTable,
    testing::Values(
        TextCase{"One", u"{0,concord,0#file|1#files}", {I(1)}, u"file"},
        TextCase{"Zero", u"{0,concord,0#file|1#files}", {I(0)}, u"files"},
        TextCase{"Two", u"{0,concord,0#file|1#files}", {U(2)}, u"files"},
        TextCase{"Fraction", u"{0,concord,0#file|1#files}", {1.5}, u"files"},
        TextCase{"EmptyMatch", u"[{0,concord,0#|1#s}]", {I(1)}, u"[]"},
        TextCase{"Plural", u"{0,concord,0#|1#s}", {I(2)}, u"s"},
        TextCase{"RelationIsNotLookedAt", u"{0,concord,0<file|1>files}", {I(1)}, u"file"},
        TextCase{"FallbackIsTheLastCase", u"{0,concord,0#one|5#five}", {I(2)}, u"five"},
        TextCase{"TextTakesCategoryZero", u"{0,concord,0#A|1#B}", {u"x"}, u"A", kConcord},
        TextCase{
            "GuidGivesTheEmptyFallback", u"[{0,concord,0#A|1#B}]", {AnyGuid()}, u"[]", kConcord}),
    text_format_test::CaseName);

// The plural rule comes from the active catalogue: the Russian one has rule 0.
class ThreeFormConcordTest : public format_test::ThreeFormCatalogueTest {};

// Form A goes to numbers ending in 1 except 11, form B to endings 2 to 4 except 12 to 14, and form
// C to the rest; 111 ends in 11 and is therefore C. The sign is ignored, so -21 counts as 21. A
// fraction takes B, while 21.0 counts as whole. 0x100000001 ends in 97 in decimal and would be C,
// but only its low 32 bits, the value 1, are used.
TEST_F(ThreeFormConcordTest, FormsOfTheSlavicRule) {
  const struct {
    Argument value;
    const char* form;
  } cases[] = {{I(1), "A"},   {I(21), "A"},  {I(101), "A"}, {I(2), "B"},  {I(3), "B"},
               {I(4), "B"},   {I(22), "B"},  {I(24), "B"},  {I(0), "C"},  {I(5), "C"},
               {I(11), "C"},  {I(12), "C"},  {I(14), "C"},  {I(20), "C"}, {I(25), "C"},
               {I(111), "C"}, {I(-21), "A"}, {1.5, "B"},    {21.0, "A"},  {U(0x100000001), "A"}};
  for (const auto& c : cases) {
    EXPECT_EQ(text_format_test::U8(text_format_test::Format(u"{0,concord,0#A|1#B|2#C}", {c.value})),
              c.form);
  }
  // 25 has category 2, for which this pattern has no case, so the last one is taken.
  EXPECT_EQ(text_format_test::Format(u"{0,concord,0#A|1#B}", {I(25)}), u"B");
  // Falling back to the last case is normal behaviour and must not be reported.
  EXPECT_TRUE(format_test::Reports().empty()) << JoinedReports();
}

class TimeTable : public text_format_test::TextTable {};
TEST_P(TimeTable, Formats) { Check(); }

// Spans are milliseconds cut down to whole seconds, so 59999 gives 59. Only the low 32 bits count:
// 2^32 + 61000 is read as 61000, one minute and one second. The largest value, 4294967295, is
// 4294967 seconds, or 1193 * 3600 + 2 * 60 + 47; hours are not carried over into days.
INSTANTIATE_TEST_SUITE_P(
    TextFormat, TimeTable,
    testing::Values(TextCase{"TimeOfText", u"[{0,time,short}]", {u"12:00"}, u"[]", kTime},
                    TextCase{"SpanUnsigned", u"{0,time_span}", {U(59999)}, u"0:0:59"},
                    TextCase{"SpanHours", u"{0,time_span}", {U(3723000)}, u"1:2:3"},
                    TextCase{"SpanDoubleTruncates", u"{0,time_span}", {3600000.9}, u"1:0:0"},
                    TextCase{"SpanLow32Bits", u"{0,time_span}", {(I(1) << 32) + 61000}, u"0:1:1"},
                    TextCase{"SpanLargest", u"{0,time_span}", {U(4294967295)}, u"1193:2:47"},
                    TextCase{"SpanOfText", u"[{0,time_span}]", {u"5"}, u"[]", kTimeSpan}),
    text_format_test::CaseName);

// Dates are compared with ICU's own text of the style in the pinned locale.
class DateStyleTest : public format_test::AssertRecorder {
 protected:
  // Takes ownership of the format, so the result of an ICU create function can be passed in
  // directly.
  static Common::String Icu(icu::DateFormat* format) {
    std::unique_ptr<icu::DateFormat> owned(format);
    icu::UnicodeString text;
    owned->format(1706886245000.0, text);  // 2024-02-02T15:04:05Z
    return Common::String(text.getBuffer(), static_cast<std::size_t>(text.length()));
  }
  // Must stay the same instant as the one in Icu(), here in seconds and there in milliseconds, or
  // the comparisons lose their meaning.
  static Argument Sample() {
    Common::DatetimeImpl t;
    t.FromSeconds(Common::DatetimeImpl::kUtc, 1706886245, 0);
    return t;
  }
  // Passed to ICU explicitly so that the expected text does not follow the default locale of the
  // machine.
  const icu::Locale locale_{"en_US"};
};

TEST_F(DateStyleTest, StyleWordsAndTheirFallback) {
  using icu::DateFormat;
  // A missing style and the unknown word medium both give the full date and a report. For
  // date_time the style sets only the date part; the time part stays medium.
  const struct {
    std::u16string pattern;
    Common::String expected;
    bool asserts;
  } cases[] = {
      {u"{0,date,short}", Icu(DateFormat::createDateInstance(DateFormat::kShort, locale_)), false},
      {u"{0,date, long }", Icu(DateFormat::createDateInstance(DateFormat::kLong, locale_)), false},
      {u"{0,date,full}", Icu(DateFormat::createDateInstance(DateFormat::kFull, locale_)), false},
      {u"{0,date}", Icu(DateFormat::createDateInstance(DateFormat::kFull, locale_)), true},
      {u"{0,date,medium}", Icu(DateFormat::createDateInstance(DateFormat::kFull, locale_)), true},
      {u"{0,time,short}", Icu(DateFormat::createTimeInstance(DateFormat::kShort, locale_)), false},
      {u"{0,date_time,long}",
       Icu(DateFormat::createDateTimeInstance(DateFormat::kLong, DateFormat::kMedium, locale_)),
       false},
  };
  for (const auto& c : cases) {
    // Reports pile up over the loop, so without clearing them one reporting row would make the
    // later quiet rows fail.
    format_test::Reports().clear();
    EXPECT_EQ(text_format_test::Format(c.pattern, {Sample()}), c.expected)
        << text_format_test::U8(c.pattern);
    EXPECT_EQ(!format_test::Reports().empty(), c.asserts) << text_format_test::U8(c.pattern);
  }
}

// The same formatter goes from short to long and back to short. A date format kept from an earlier
// call without regard to its style would repeat the wrong text in the second or third step.
TEST_F(DateStyleTest, CachedFormatFollowsTheStyle) {
  std::unique_ptr<TextFormat::MessageFormat> format(TextFormat::CreateMessageFormat());
  const Argument args[] = {Sample()};
  const Common::String short_date = format->Format(u"{0,date,short}", args, 1);
  EXPECT_EQ(short_date, Icu(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale_)));
  // It is enough that the text differs; the exact long form is checked in the style table.
  EXPECT_NE(format->Format(u"{0,date,long}", args, 1), short_date);
  EXPECT_EQ(format->Format(u"{0,date,short}", args, 1), short_date);
}

// For plain ellipsis the width includes the three dots: width 10 leaves room for 7 characters, and
// the cut moves back to the word boundary, giving "hello ...". A first word longer than the room
// stays whole, so the result may exceed the width, and a width of 4 does not cut. A negative width
// also pads with blanks, counting the output from its start: "ab" and "abc" get five blanks to
// reach 10.
class EllipsisTable : public text_format_test::TextTable {};
TEST_P(EllipsisTable, Shortens) { Check(); }

// Paths lose whole middle components and keep the last one. The 29-character sample shrinks to 21
// characters for width 25 and to 17 for width 20; for width 10 the shortest form, "/.../file.txt",
// is still 13 long. With only two separators nothing is removed. Unlike plain ellipsis, a negative
// width is unreadable here: it is reported and the path stays unchanged.
INSTANTIATE_TEST_SUITE_P(
    TextFormat, EllipsisTable,
    testing::Values(
        TextCase{"CutAtAWord", u"{0,ellipsis,10}", {u"hello wonderful world"}, u"hello ..."},
        TextCase{"ShortTextStays", u"{0,ellipsis,10}", {u"short"}, u"short"},
        TextCase{"NarrowWidthNeverCuts",
                 u"{0,ellipsis,4}",
                 {u"hello wonderful world"},
                 u"hello wonderful world"},
        TextCase{
            "FirstWordLongerThanTheRoom", u"{0,ellipsis,6}", {u"wonderful world"}, u"wonderful..."},
        TextCase{"FillsToTheWidth", u"{0,ellipsis,-10}", {u"abc"}, u"abc       "},
        TextCase{"FillCountsTheWholeOutput", u"ab{0,ellipsis,-10}", {u"abc"}, u"ababc     "},
        TextCase{"FillAfterACut", u"{0,ellipsis,-12}", {u"hello wonderful world"}, u"hello ...   "},
        TextCase{"UnreadableWidth", u"{0,ellipsis,x}", {u"some text"}, u"some text", kEllipsis},
        TextCase{"NumberArgument", u"[{0,ellipsis,8}]", {I(5)}, u"[]", kEllipsis},
        TextCase{"PathWidth25",
                 u"{0,path_ellipsis,25}",
                 {u"/usr/local/share/doc/file.txt"},
                 u"/usr/.../doc/file.txt"},
        TextCase{"PathWidth20",
                 u"{0,path_ellipsis,20}",
                 {u"/usr/local/share/doc/file.txt"},
                 u"/.../doc/file.txt"},
        TextCase{"PathWidth10IsLonger",
                 u"{0,path_ellipsis,10}",
                 {u"/usr/local/share/doc/file.txt"},
                 u"/.../file.txt"},
        TextCase{"PathThatFits",
                 u"{0,path_ellipsis,29}",
                 {u"/usr/local/share/doc/file.txt"},
                 u"/usr/local/share/doc/file.txt"},
        TextCase{"TwoSeparatorsNeverShorten", u"{0,path_ellipsis,2}", {u"a/b/c"}, u"a/b/c"},
        TextCase{"ThreeSeparators", u"{0,path_ellipsis,12}", {u"/aaaa/bbbb/cccc"}, u"/.../cccc"},
        TextCase{
            "Backslashes", u"{0,path_ellipsis,12}", {u"C:\\x\\y\\z\\w.txt"}, u"C:\\...\\w.txt"},
        TextCase{"PathUnreadableWidth", u"{0,path_ellipsis,-3}", {u"/a/b/c/d"}, u"/a/b/c/d", kPath},
        TextCase{"PathOfNumber", u"[{0,path_ellipsis,3}]", {I(5)}, u"[]", kPath}),
    text_format_test::CaseName);

// The error subformat accepts only error arguments; text renders as nothing and is reported.
class ErrorSubformatTable : public text_format_test::TextTable {};
TEST_P(ErrorSubformatTable, Formats) { Check(); }

// Naming the type gives the same text for an error without a record as a bare {0} does in
// DefaultSubformatTable, so the two expectations have to change together.
INSTANTIATE_TEST_SUITE_P(
    TextFormat, ErrorSubformatTable,
    testing::Values(TextCase{"ErrorOfText", u"[{0,error}]", {u"x"}, u"[]", kError},
                    TextCase{"ErrorWithoutRecord",
                             u"{0,error}",
                             {Common::Error()},
                             u"\n    Error: 0x0\n    Tag: 0x0"}),
    text_format_test::CaseName);

}  // namespace
