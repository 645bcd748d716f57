// The one-argument template formatters: one table drives both builds
// (InstSupp::StringFormat and Fdisk::Markup), one Format call per argument;
// they differ only where "bytesize" writes its number and in the null
// pattern.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/format/template/markup.h"
#include "core/format/template/string_format.h"
#include "core/processor/format_test_env.h"

namespace {

using format_test::Reports;

struct FillCase {
  const char* name;
  std::u16string pattern;
  std::vector<std::u16string> arguments;  // one Format call per argument, index 0 on
  std::u16string string_format;           // InstSupp::StringFormat's result
  // An empty field stands for string_format, so rows with an assertion can pass u"" here just to
  // reach the next field.
  std::u16string markup = {};             // Fdisk::Markup's result; empty: the same
  const char* assertion = nullptr;        // text the first report must contain
};

// googletest finds this function by argument-dependent lookup and prints the row's name for a
// failure instead of the raw bytes of the struct.
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

using format_test::U8;

template <class Formatter>
Common::String Fill(const FillCase& c) {
  Formatter formatter(c.pattern.c_str());
  // Format fills the placeholders of the current index and stores the outcome back in the pattern;
  // NextArgument must follow it, as the count starts at 0. With x and y, a{1}b{0} becomes a{1}bx
  // and then aybx.
  for (const std::u16string& argument : c.arguments) {
    formatter.Format(argument);
    formatter.NextArgument();
  }
  return formatter.Pattern();
}

class FillTable : public format_test::AssertRecorder,
                  public testing::WithParamInterface<FillCase> {};

TEST_P(FillTable, StringFormat) {
  EXPECT_EQ(U8(Fill<InstSupp::StringFormat>(GetParam())), U8(GetParam().string_format));
  ExpectReport(GetParam().assertion);
}

TEST_P(FillTable, Markup) {
  const FillCase& c = GetParam();
  EXPECT_EQ(U8(Fill<Fdisk::Markup>(c)), U8(c.markup.empty() ? c.string_format : c.markup));
  ExpectReport(c.assertion);
}

// Leaves out the file name, so that one text serves both builds.
constexpr const char* kAnyFalse = "Assertion failed: false";

// Each call rewrites the pattern, so the nested {0} is already "3" when the second call runs the
// choice on index 1. Unlike in the processor's choice, an empty match does not end the search, and
// an empty argument counts as above 0. 1536 / 1024 = 1.5 is written as it is by StringFormat and
// with two decimals by Markup, and 1000 stays in bytes. 1125899906842624 is 1024 to the fifth
// power, one step past TB, so it reports and gets no unit. 4294967296 is 2 to the 32nd, whose low
// 32 bits are 0.
INSTANTIATE_TEST_SUITE_P(
    OneArgument, FillTable,
    testing::Values(
        FillCase{"OnePlaceholder", u"Connect to {0}", {u"srv", u"more"}, u"Connect to srv"},
        FillCase{"EveryPlaceholderOfTheIndex", u"{0}{0}", {u""}, u""},
        FillCase{"OtherIndexWaits", u"a{1}b{0}", {u"x"}, u"a{1}bx"},
        FillCase{"NextIndex", u"a{1}b{0}", {u"x", u"y"}, u"aybx"},
        FillCase{"FourthFieldStays", u"{0,simple,s,extra}", {u"v"}, u"vextra}"},
        FillCase{"BlankTypeIsSimple", u"[{0, }]", {u"v"}, u"[v]"},
        FillCase{"ChoiceNone", u"{0,choice,0#none|0<some}", {u"0"}, u"none"},
        FillCase{"ChoiceSome", u"{0,choice,0#none|0<some}", {u"5"}, u"some"},
        FillCase{"EmptyArgumentIsTheLargest", u"{0,choice,0#none|0<some}", {u""}, u"some"},
        FillCase{"EmptyMatchGoesOn", u"{0,choice,0#|0#x}", {u"0"}, u"x"},
        FillCase{"ChosenTextIsNotScanned", u"{0,choice,0#a|1<{0}}", {u"5"}, u"{0}"},
        FillCase{
            "NestedChoiceFilledFirst", u"{1,choice,0#none|0<{0} items}", {u"3", u"3"}, u"3 items"},
        FillCase{"NestedAfterTheFirstCall",
                 u"{1,choice,0#none|0<{0} items}",
                 {u"3"},
                 u"{1,choice,0#none|0<3 items}"},
        FillCase{"BytesizeKB", u"{0,bytesize,2}", {u"1536"}, u"1.5 KB", u"1.50 KB"},
        FillCase{"BytesizeBytes", u"{0,bytesize,2}", {u"100"}, u"100 Bytes"},
        FillCase{"BytesizeThousandBytes", u"{0,bytesize,2}", {u"1000"}, u"1000 Bytes"},
        FillCase{"BytesizeTB", u"{0,bytesize,1}", {u"1649267441664"}, u"1.5 TB", u"1.5 TB"},
        FillCase{"BytesizeZeroDigitsKeepsTheNumber", u"{0,bytesize,0}", {u"1536"}, u"1 KB"},
        FillCase{"BytesizeEmptyStyleKeepsEveryDigit",
                 u"{0,bytesize}",
                 {u"1792"},
                 u"1.75 KB",
                 u"1.750000 KB"},
        FillCase{"BytesizeEmptyArgument", u"{0,bytesize,2}", {u""}, u"0 Bytes"},
        FillCase{"BytesizeBeyondTB",
                 u"{0,bytesize,1}",
                 {u"1125899906842624"},
                 u"1 ",
                 u"1.0 ",
                 "measureID < 5"},
        FillCase{"CurrencyCut", u"{0,currency,2}", {u"12.3456"}, u"12.34"},
        FillCase{"CurrencyWithoutPoint", u"{0,currency,2}", {u"12"}, u"12"},
        FillCase{"CurrencyZeroDigits", u"{0,currency,0}", {u"12.3456"}, u"12.3456"},
        FillCase{"NoQuoting", u"\uF800{0}\uF800", {u"a"}, u"\uF800a\uF800"},
        FillCase{"UnclosedIndexStops", u"x {0", {u"a"}, u"x {0"},
        FillCase{"UnclosedStyleStops", u"{0} {0,simple,abc", {u"a"}, u"a {0,simple,abc"},
        FillCase{"UnclosedTypeStopsWithACheck",
                 u"kept {0} then {0,simple",
                 {u"v"},
                 u"kept v then {0,simple",
                 u"",
                 "position < pattern.size()"},
        FillCase{"UnknownType", u"a{0,nosuchtype}b", {u"v"}, u"ab", u"", kAnyFalse},
        FillCase{"IndexLow32Bits", u"{4294967296}", {u"v"}, u"v"}),
    [](const auto& info) { return std::string(info.param.name); });

class TemplateFormatTest : public format_test::AssertRecorder {};

// The builds part here: Markup throws, while StringFormat reports once and goes on with an empty
// pattern. ASSERT_EQ guards the read of element 0 that follows.
TEST_F(TemplateFormatTest, NullPattern) {
  EXPECT_THROW(Fdisk::Markup markup(nullptr), std::logic_error);
  InstSupp::StringFormat format(nullptr);
  EXPECT_EQ(format.Pattern(), u"");
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("inst_supp/common/impl/string_format"), std::string::npos);
}

TEST_F(TemplateFormatTest, AddArgumentConvertsUtf8AndAdvances) {
  InstSupp::StringFormat format(u"{0} \u2192 {1}{2}");
  // The bytes C3 BC and C3 9F are the UTF-8 forms of U+00FC and U+00DF, one UTF-16 unit each in
  // the result.
  format.AddArgument("gr\xC3\xBC\xC3\x9F");
  // A null argument fills {1} with nothing but still uses up its index, so "!" lands in {2} and
  // the index ends at 3.
  format.AddArgument(nullptr);
  format.AddArgument("!");
  EXPECT_EQ(format.Pattern(), u"gr\u00FC\u00DF \u2192 !");
  EXPECT_EQ(format.ArgumentIndex(), 3);
}

// A registered subformat replaces the one of the same name.
TEST_F(TemplateFormatTest, AddSubformatReplaces) {
  class Upper final : public Fdisk::SubformatBase {
   public:
    void Format(const Common::String& argument, Common::String& result,
                const Common::String& style) override {
      // Lower-case and upper-case ASCII letters lie 32 apart, so "a" (97) becomes "A" (65); other
      // units pass unchanged. The style is added after them, which turns "abc" with the style "!"
      // into "ABC!" and shows that both reach the subformat.
      for (char16_t c : argument) result += (c >= u'a' && c <= u'z') ? c - 32 : c;
      result += style;
    }
  };
  Fdisk::Markup markup(u"{0,simple,!}");
  markup.AddSubformat(u"simple", new Upper());
  markup.Format(u"abc");
  EXPECT_EQ(markup.Pattern(), u"ABC!");
}

}  // namespace
