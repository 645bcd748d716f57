// The ICU time formats: their texts are ICU's own for the style in the
// pinned locale, an invalid time formats to nothing, and parsing gives back
// the local calendar fields.
#include "core/time/time_format.h"

#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>

#include <memory>

#include "core/time/time_test_env.h"

namespace {

using Common::DatetimeImpl;

// ICU's text for the instant in the pinned (UTC) zone.
Common::String IcuText(icu::DateFormat* format, std::int64_t seconds) {
  // Takes ownership, so callers can pass the raw pointer from IcuFormat directly.
  std::unique_ptr<icu::DateFormat> owned(format);
  icu::UnicodeString text;
  // UDate counts milliseconds as a double, hence the factor.
  owned->format(static_cast<UDate>(seconds) * 1000.0, text);
  // The length is passed along because ICU's buffer need not end in a null character.
  return Common::String(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

// ICU's own format: style index 1 medium, 2 long, 3 full, others short;
// kind 0 date, 1 time, others date with a medium time.
icu::DateFormat* IcuFormat(int style_index, int kind) {
  static constexpr icu::DateFormat::EStyle kStyles[] = {
      icu::DateFormat::kShort, icu::DateFormat::kMedium, icu::DateFormat::kLong,
      icu::DateFormat::kFull};
  // The array starts with the short style, so index 0 and any index outside 1 to 3 end up there.
  const icu::DateFormat::EStyle style =
      kStyles[style_index >= 1 && style_index <= 3 ? style_index : 0];
  const icu::Locale locale("en_US");
  if (kind == 0) return icu::DateFormat::createDateInstance(style, locale);
  if (kind == 1) return icu::DateFormat::createTimeInstance(style, locale);
  // Only the date follows the style; the time stays medium for each style.
  return icu::DateFormat::createDateTimeInstance(style, icu::DateFormat::kMedium, locale);
}

constexpr std::int64_t kSample = 1706886245;  // 2024-02-02T15:04:05Z

DatetimeImpl Sample() {
  DatetimeImpl t;
  t.FromSeconds(DatetimeImpl::kUtc, kSample, 0);
  return t;
}

class TimeFormatTable : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TimeFormatTable, WritesIcuTextOfTheStyle) {
  const auto [style_index, kind] = GetParam();
  std::unique_ptr<Common::TimeFormat> format(Common::CreateTimeFormat(style_index, kind));
  Common::String text;
  const std::int32_t length = format->Format(Sample(), text);
  EXPECT_EQ(length, static_cast<std::int32_t>(text.size()));
  // Comparing with ICU at run time avoids fixed texts, which can differ between ICU releases.
  EXPECT_EQ(text, IcuText(IcuFormat(style_index, kind), kSample));
  // Two empty texts would pass the comparison above.
  EXPECT_FALSE(text.empty());
}

// The pair 9 and 7 covers both fallbacks at once: a short date with a medium time.
INSTANTIATE_TEST_SUITE_P(StylesAndKinds, TimeFormatTable,
                         testing::Values(std::pair{0, 2}, std::pair{0, 0}, std::pair{1, 0},
                                         std::pair{2, 0}, std::pair{3, 0}, std::pair{0, 1},
                                         std::pair{3, 1}, std::pair{3, 2}, std::pair{9, 7}));

TEST(TimeFormatTest, InvalidTimeGivesNothing) {
  std::unique_ptr<Common::TimeFormat> format(Common::CreateTimeFormat(0, 2));
  // Starts with content to show that formatting an invalid time clears the text instead of leaving
  // it alone.
  Common::String text = u"old";
  EXPECT_EQ(format->Format(DatetimeImpl(), text), 0);
  EXPECT_TRUE(text.empty());
}

TEST(TimeFormatTest, ParseReadsBackALocalTime) {
  // A long date with a medium time includes the seconds, so nothing of the sample is lost on the
  // way through text.
  std::unique_ptr<Common::TimeFormat> format(Common::CreateTimeFormat(2, 2));
  Common::String text;
  format->Format(Sample(), text);
  DatetimeImpl parsed;
  ASSERT_EQ(format->Parse(text, parsed), 0);
  EXPECT_EQ(parsed.Kind(), DatetimeImpl::kLocal);
  // The sample is UTC while the parsed time is local; the fields agree because both zones are
  // pinned to UTC.
  EXPECT_EQ(time_test::Fields(parsed), "2024-02-02 15:04:05");
}

TEST(TimeFormatTest, DateOnlyParseKeepsMidnight) {
  std::unique_ptr<Common::TimeFormat> format(Common::CreateTimeFormat(2, 0));
  DatetimeImpl parsed;
  // The text holds no time of day, so the clock fields must come out as zero and not as the
  // current time.
  ASSERT_EQ(format->Parse(u"February 2, 2024", parsed), 0);
  EXPECT_EQ(time_test::Fields(parsed), "2024-02-02 00:00:00");
}

TEST(TimeFormatTest, UnreadableTextGivesAnInvalidLocalTime) {
  std::unique_ptr<Common::TimeFormat> format(Common::CreateTimeFormat(0, 2));
  // Starts valid and UTC, so the checks below prove that a failed parse overwrites both the value
  // and the kind.
  DatetimeImpl parsed = Sample();
  EXPECT_EQ(format->Parse(u"no date here", parsed), -1);
  EXPECT_FALSE(parsed.IsValid());
  EXPECT_EQ(parsed.Kind(), DatetimeImpl::kLocal);
}

}  // namespace
