// The TextFormat formatter over the shared placeholder engine: its grammar
// (indexes by ParseNumber, trimmed types, U+F800 quoting, nesting, the
// unclosed placeholder) and the default subformat for each argument kind.
#include <gtest/gtest.h>
#include <unicode/datefmt.h>

#include "core/format/text/text_format_case.h"

namespace {

using text_format_test::TextCase;
using TextFormat::Argument;

// The failed condition is the literal false, so only the file name in the report tells which part
// of the formatter raised it.
constexpr const char* kMessageFormat = "Assertion failed: false, file text_format/message_format";

// gtest runs each TEST_P of a suite with each row instantiated for that suite, so a table needs a
// class of its own to keep its rows apart from other tables.
class GrammarTable : public text_format_test::TextTable {};
TEST_P(GrammarTable, Expands) { Check(); }

// A placeholder whose index cannot be used is rebuilt from the index field alone, so {5,number}
// comes back as {5}. An unclosed one loses the text before it and leaves just the field being
// read. Nested placeholders are expanded before the style is applied: with 3 the choice sees
// "0#none|0<3 items". Commas after the style field are dropped, which turns "#,##0" into "###0"
// and removes the grouping from 1234567.
INSTANTIATE_TEST_SUITE_P(
    TextFormat, GrammarTable,
    testing::Values(
        TextCase{"UnknownRootValue",
                 u"Unknown root value: {0}",
                 {u"HKEY_X"},
                 u"Unknown root value: HKEY_X"},
        TextCase{"UnknownTagName", u"Unknown tag name: {0}", {u"Foo"}, u"Unknown tag name: Foo"},
        TextCase{"ArgumentsByPosition", u"{1}{0}", {u"a", u"b"}, u"ba"},
        TextCase{"IndexNotBelowCount", u"{2}", {u"a", u"b"}, u"{2}", kMessageFormat},
        TextCase{"IndexThatIsNoNumber", u"{x}", {u"a"}, u"{x}", kMessageFormat},
        TextCase{"TypeAndStyleAreNotReproduced", u"{5,number}", {u"a"}, u"{5}", kMessageFormat},
        TextCase{"BlanksAroundTheIndex", u"{ 1 }", {u"a", u"b"}, u"b"},
        TextCase{"HexadecimalIndex", u"{0x1}", {u"a", u"b"}, u"b"},
        TextCase{"UnknownTypeRendersNothing", u"[{0,nosuchtype}]", {u"a"}, u"[]", kMessageFormat},
        TextCase{"TypeIsTrimmed", u"{0, number }", {std::int64_t{1234567}}, u"1,234,567"},
        TextCase{"StrayBraceAndCommas", u"a,b}c", {}, u"a,b}c"},
        TextCase{"EmptyPattern", u"", {}, u""},
        TextCase{"QuotedPlaceholderIsLiteral", u"\uF800{0}\uF800", {u"a"}, u"{0}"},
        TextCase{"UnclosedKeepsOnlyItsField", u"Done {0", {u"a"}, u"0"},
        TextCase{"UnclosedInTheTypeField", u"Done {0,number", {u"a"}, u"number"},
        TextCase{"NestedPlaceholderBeforeTheStyle",
                 u"{0,choice,0#none|0<{0} items}",
                 {std::uint64_t{3}},
                 u"3 items"},
        TextCase{
            "NestedPlaceholderNone", u"{0,choice,0#none|0<{0} items}", {std::uint64_t{0}}, u"none"},
        TextCase{"ExtraFieldCommasRunTogether",
                 u"{0,number,integer,#,##0}",
                 {std::int64_t{1234567}},
                 u"1234567"}),
    text_format_test::CaseName);

// These placeholders name no type, so the argument's own kind selects the rendering.
class DefaultSubformatTable : public text_format_test::TextTable {};
TEST_P(DefaultSubformatTable, RendersByKind) { Check(); }

Common::Guid FirstFieldOne() {
  Common::Guid guid;
  guid.Data1 = 1;
  return guid;
}

// An unsigned value beyond the signed 64-bit range is printed as bare digits and reported, while
// 42 passes quietly. The error without a record has an empty message, so its text begins with the
// line break that normally follows the message.
INSTANTIATE_TEST_SUITE_P(
    TextFormat, DefaultSubformatTable,
    testing::Values(
        TextCase{"Signed", u"{0}", {std::int64_t{1234567}}, u"1,234,567"},
        TextCase{"Double", u"{0}", {1234.5}, u"1,234.5"},
        TextCase{"Unsigned", u"{0}", {std::uint64_t{42}}, u"42"},
        TextCase{"LargestUnsignedGivesItsDigits",
                 u"{0}",
                 {~std::uint64_t{0}},
                 u"18446744073709551615",
                 "text_format/number_format_icu"},
        TextCase{"Text", u"<{0}>", {u"x y"}, u"<x y>"},
        TextCase{"Guid", u"{0}", {FirstFieldOne()}, u"00000001-0000-0000-0000-000000000000"},
        TextCase{
            "ErrorWithoutRecord", u"{0}", {Common::Error()}, u"\n    Error: 0x0\n    Tag: 0x0"}),
    text_format_test::CaseName);

class MessageFormatTest : public format_test::AssertRecorder {};

TEST_F(MessageFormatTest, DefaultDateIsShortDateWithMediumTime) {
  Common::DatetimeImpl t;
  t.FromSeconds(Common::DatetimeImpl::kUtc, 1706886245, 0);
  // The expected text is built by ICU at run time because its date patterns, even the kind of
  // space before AM or PM, differ between ICU releases.
  std::unique_ptr<icu::DateFormat> icu_format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kShort, icu::DateFormat::kMedium, icu::Locale("en_US")));
  icu::UnicodeString expected;
  // ICU counts in milliseconds, so this is the instant given to FromSeconds times 1000.
  icu_format->format(1706886245000.0, expected);
  EXPECT_EQ(text_format_test::Format(u"{0}", {t}),
            Common::String(expected.getBuffer(), static_cast<std::size_t>(expected.length())));
  // A date that was never set renders as nothing; the brackets make the empty result visible.
  EXPECT_EQ(text_format_test::Format(u"[{0}]", {Common::DatetimeImpl()}), u"[]");
}

// One formatter and one argument array serve patterns that use the arguments in different order
// and with different types, so no call may depend on what the previous one left behind.
TEST_F(MessageFormatTest, OneFormatterServesManyMessages) {
  std::unique_ptr<TextFormat::MessageFormat> format(TextFormat::CreateMessageFormat());
  const Argument args[] = {std::int64_t{5}, u"files"};
  EXPECT_EQ(format->Format(u"{0} {1}", args, 2), u"5 files");
  EXPECT_EQ(format->Format(u"{1}: {0,number,hex}", args, 2), u"files: 5");
  // A null array outweighs the count of 3: index 0 is then out of range, and the placeholder is
  // kept just as {2} is with two arguments.
  EXPECT_EQ(format->Format(u"{0}", nullptr, 3), u"{0}");  // no arguments at all
}

}  // namespace
