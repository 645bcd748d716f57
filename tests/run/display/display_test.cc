// Display text: conversion with the default converter, the cache, screen widths, the
// shortening of texts that do not fit the operator's screen, and the catalogue-titled
// notices.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "run/display/local_text.h"
#include "run/display/notices.h"
#include "support/run_reset.h"
#include "support/scripted_operator.h"

namespace {

// The C.UTF-8 locale for the multibyte functions, and a converter made under it.
class DisplayText : public ::testing::Test {
 protected:
  // Runs once before the tests of a suite. The locale belongs to the whole process, and under the
  // plain "C" locale the multibyte functions would not read the UTF-8 samples below as characters.
  static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }

  test_support::FreshRun run_;
};

// Catalogue-like texts: they must live for the whole process.
constexpr char16_t kSummary[] = u"Summary:";
constexpr char16_t kNoBreak[] = u"a\u00A0b";
// Fifty characters of one column each, all different, so a shortened text shows exactly where it
// was cut.
constexpr char16_t kFifty[] = u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";

TEST_F(DisplayText, TheSameTextIsConvertedOnce) {
  const char* first = LocalText(kSummary, kNoFitting);
  EXPECT_STREQ(first, "Summary:");
  // Compares pointers, not texts: the second call must return the very string that the first one
  // made.
  EXPECT_EQ(LocalText(kSummary, kNoFitting), first);
  EXPECT_EQ(LocalTextWidth(kSummary), 8u);
  EXPECT_STREQ(LocalText(u"", kNoFitting), "");
}

TEST_F(DisplayText, NoBreakSpacesBecomeSpaces) { EXPECT_STREQ(LocalText(kNoBreak, 0), "a b"); }

// The width given is a limit just when an operator reports text columns. The text is first fetched
// whole and later shortened, so the cached whole text must not be returned for a fitted request.
TEST_F(DisplayText, WideTextsAreShortenedOnlyWithTheScreenOn) {
  EXPECT_STREQ(LocalText(kFifty, 40), "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
  test_support::ScriptedOperator screen;
  EXPECT_STREQ(LocalText(kFifty, 40), "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN")
      << "an operator that shows no screen";
  screen.SetTextColumns(80);
  const std::string shortened = LocalText(kFifty, 40);
  // The three dots count towards the limit: 37 characters and "..." make 40 columns.
  EXPECT_EQ(shortened, "0123456789abcdefghijklmnopqrstuvwxyzA...");
  EXPECT_EQ(shortened.size(), 40u);
  EXPECT_STREQ(LocalText(kFifty, kNoFitting), "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
}

// The screen-wide modes take the operator's columns.
TEST_F(DisplayText, ScreenWideModesFitTheOperatorsColumns) {
  test_support::ScriptedOperator screen;
  screen.SetTextColumns(30);
  // With 30 columns, 27 characters and the dots fit; the mode that leaves 6 columns free has 24,
  // so 21 characters and the dots. At 60 columns the fifty characters fit and nothing is cut.
  EXPECT_EQ(std::string(LocalText(kFifty, kFitScreen)), "0123456789abcdefghijklmnopq...");
  EXPECT_EQ(std::string(LocalText(kFifty, kFitScreenLess6)), "0123456789abcdefghijk...");
  screen.SetTextColumns(60);
  EXPECT_STREQ(LocalText(kFifty, kFitScreen), "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
}

TEST(CataloguedNotices, AreTitledWithTheirWord) {
  EXPECT_EQ(Setup::MessageNotice("t", "OK").title, "Message");
  EXPECT_EQ(Setup::WarningNotice("t", "OK").title, "Warning");
  EXPECT_EQ(Setup::ErrorNotice("t", "OK").title, "Error");
}

// The limit is in bytes and the width in screen columns, and the two differ as soon as the text is
// not ASCII.
struct WidthCase {
  const char* name;
  const char* text;
  std::size_t limit;
  int width;
};

class DisplayWidth : public DisplayText, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(DisplayWidth, CountsScreenColumns) {
  EXPECT_EQ(TextDisplayWidth(GetParam().text, GetParam().limit), GetParam().width);
}

// Two wide characters take 6 bytes and 4 columns. A tab adds nothing, and a bad or unfinished
// sequence ends the count with what was reached before it. The literal after \xFF is split because
// "cd" would otherwise be read as further hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayWidth,
    ::testing::Values(WidthCase{"Ascii", "abc", 3, 3}, WidthCase{"LimitInBytes", "abcdef", 2, 2},
                      WidthCase{"WideCharacters", "\xE6\x97\xA5\xE6\x9C\xAC", 6, 4},
                      WidthCase{"ControlCountsNothing", "a\tb", 3, 2},
                      WidthCase{"StopsAtAnInvalidSequence",
                                "ab\xFF"
                                "cd",
                                5, 2},
                      WidthCase{"StopsAtAnIncompleteSequence", "a\xE6\x97", 3, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayText, FittingCharactersAndTheNullCases) {
  EXPECT_EQ(CountFittingChars("0123456789", 4), 4);
  // The result counts characters, not bytes or columns: of three characters two columns wide, two
  // fit into 4 columns.
  EXPECT_EQ(CountFittingChars("\xE6\x97\xA5\xE6\x9C\xAC\xE6\x97\xA5", 4), 2);
  // Empty text and a negative width give -1, so a caller must test for that before using the
  // result as a length.
  EXPECT_EQ(CountFittingChars("", 4), -1);
  EXPECT_EQ(CountFittingChars("abc", -1), -1);
  EXPECT_EQ(TextDisplayWidthOrZero(nullptr, 5), 0);
  EXPECT_EQ(TextDisplayWidthOrZero("abc", 0), 0);
}

TEST_F(DisplayText, OtherStringsConvertWithTheDefaultConverter) {
  EXPECT_TRUE(InitTextConverter());
  // The converted text belongs to a temporary that lives to the end of this statement, so the
  // pointer must not be kept.
  EXPECT_STREQ(ToLocalMultibyte(Processor::String(u"package-1.0")).get(), "package-1.0");
}

}  // namespace
