// The calendar value: the range limits, month carry, arithmetic with borrows
// and carries, the own day arithmetic against the C library's, and the
// fallback that takes over where the C library cannot convert.
#include "core/time/datetime.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/time/datetime_testing.h"
#include "core/time/time_test_env.h"

namespace {

using Common::DatetimeImpl;
using format_test::Reports;
using time_test::Fields;

// Seconds outside the supported range do not fail here; they give an invalid time, which several
// tests rely on. Nanoseconds may exceed one second and are carried.
DatetimeImpl Utc(std::int64_t seconds, std::uint32_t nanoseconds = 0) {
  DatetimeImpl t;
  t.FromSeconds(DatetimeImpl::kUtc, seconds, nanoseconds);
  return t;
}

// Month and day count from 1, and fields may lie outside their usual ranges, since Init normalises
// them. The kind is left at its default; a local time needs SetKind before Init, as in
// LocalTimeTest.
DatetimeImpl UtcDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                     std::int64_t nanoseconds = 0) {
  DatetimeImpl t;
  t.Init(year, month, day, hour, minute, second, nanoseconds, -1);
  return t;
}

struct SecondsCase {
  const char* name;
  std::int64_t seconds;
  std::uint32_t nanoseconds;
  // Compared with the text of Fields, so "invalid" is an expected result like any date.
  const char* fields;
};

class FromSecondsTable : public testing::TestWithParam<SecondsCase> {};

TEST_P(FromSecondsTable, BreaksDownUtc) {
  const SecondsCase& c = GetParam();
  const DatetimeImpl t = Utc(c.seconds, c.nanoseconds);
  EXPECT_EQ(Fields(t), c.fields);
  if (t.IsValid()) {
    // Whole seconds held in the nanoseconds move into the seconds and only the remainder stays: 59
    // s with 1500000000 ns becomes 60 s, shown as 00:01:00, with 500000000 ns left.
    EXPECT_EQ(t.Nanoseconds(), c.nanoseconds % 1000000000);
  }
}

// Each limit is paired with the second just outside it, so a bound that is off by one fails on one
// side or the other.
INSTANTIATE_TEST_SUITE_P(
    Range, FromSecondsTable,
    testing::Values(
        SecondsCase{"Epoch", 0, 0, "1970-01-01 00:00:00"},
        SecondsCase{"LowerLimit", -11644473600, 0, "1601-01-01 00:00:00"},
        SecondsCase{"BeforeTheLowerLimit", -11644473601, 0, "invalid"},
        SecondsCase{"UpperLimit", 922337189107199, 999999999, "29229671-12-31 23:59:59"},
        SecondsCase{"AfterTheUpperLimit", 922337189107200, 0, "invalid"},
        SecondsCase{"InvalidMark", DatetimeImpl::kInvalidSeconds, 0, "invalid"},
        SecondsCase{"NanosecondsCarryIntoSeconds", 59, 1500000000, "1970-01-01 00:01:00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DatetimeTest, ConstantsAreTheRangeAndTheEpoch) {
  EXPECT_EQ(Fields(DatetimeImpl::Minimum()), "1601-01-01 00:00:00");
  EXPECT_EQ(DatetimeImpl::Maximum().Seconds(), DatetimeImpl::kMaxSeconds);
  EXPECT_EQ(DatetimeImpl::Maximum().Nanoseconds(), 999999999u);
  EXPECT_EQ(Fields(DatetimeImpl::Epoch()), "1970-01-01 00:00:00");
  EXPECT_EQ(DatetimeImpl::Epoch().Kind(), DatetimeImpl::kUtc);
}

struct InitCase {
  const char* name;
  int year, month, day, hour, minute, second;
  // Signed and 64 bits wide, so a value of several seconds such as 2500000000 fits.
  std::int64_t nanoseconds;
  const char* fields;
};

class InitTable : public testing::TestWithParam<InitCase> {};

TEST_P(InitTable, Normalises) {
  const InitCase& c = GetParam();
  EXPECT_EQ(Fields(UtcDate(c.year, c.month, c.day, c.hour, c.minute, c.second, c.nanoseconds)),
            c.fields);
}

// Months count through zero: month 0 of 2024 is December 2023, month -11 is January 2023 and month
// -12 is December 2022. The last second before the range checks that the limit applies after the
// fields are combined, and the largest int as year must give an invalid time instead of wrapping
// round.
INSTANTIATE_TEST_SUITE_P(
    Fields, InitTable,
    testing::Values(
        InitCase{"MonthThirteenIsJanuaryNextYear", 2024, 13, 1, 0, 0, 0, 0, "2025-01-01 00:00:00"},
        InitCase{"MonthZeroIsDecemberBefore", 2024, 0, 1, 0, 0, 0, 0, "2023-12-01 00:00:00"},
        InitCase{"MonthMinusTwelve", 2024, -12, 5, 0, 0, 0, 0, "2022-12-05 00:00:00"},
        InitCase{"DayCarries", 2023, 2, 29, 0, 0, 0, 0, "2023-03-01 00:00:00"},
        InitCase{"LeapDay", 2024, 2, 29, 0, 0, 0, 0, "2024-02-29 00:00:00"},
        InitCase{"NegativeSecondBorrows", 2000, 1, 1, 0, 0, -1, 0, "1999-12-31 23:59:59"},
        InitCase{"NanosecondsCarry", 2000, 1, 1, 0, 0, 0, 2500000000, "2000-01-01 00:00:02"},
        InitCase{"FirstDayOfTheRange", 1601, 1, 1, 0, 0, 0, 0, "1601-01-01 00:00:00"},
        InitCase{"LastSecondBeforeTheRange", 1600, 12, 31, 23, 59, 59, 0, "invalid"},
        InitCase{"YearBeyondTheRange", 2147483647, 1, 1, 0, 0, 0, 0, "invalid"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ArithmeticCase {
  const char* name;
  std::int64_t start;  // UTC seconds
  // Changes the time in place; the expected fields and nanoseconds describe it afterwards.
  std::function<void(DatetimeImpl&)> step;
  const char* fields;
  std::uint32_t nanoseconds;
};

class ArithmeticTable : public testing::TestWithParam<ArithmeticCase> {};

TEST_P(ArithmeticTable, CarriesAndBorrows) {
  const ArithmeticCase& c = GetParam();
  DatetimeImpl t = Utc(c.start);
  c.step(t);
  EXPECT_EQ(Fields(t), c.fields);
  // Read for invalid results too, for which the table expects 0.
  EXPECT_EQ(t.Nanoseconds(), c.nanoseconds);
}

constexpr std::int64_t k2000 = 946684800;  // 2000-01-01T00:00:00Z

// The year 2000 has 366 days, so adding 366 lands exactly on 2001-01-01. 400 times 365 days is
// 146000, which is 97 leap days short of 400 calendar years, hence 2399-09-26. INT64_MAX days
// cannot be expressed as seconds in 64 bits, so the shift has to end as an invalid time and not as
// a wrapped date.
INSTANTIATE_TEST_SUITE_P(
    Steps, ArithmeticTable,
    testing::Values(
        ArithmeticCase{"SecondBackIntoThePreviousYear", k2000,
                       [](DatetimeImpl& t) { t.AddSeconds(-1); }, "1999-12-31 23:59:59", 0},
        ArithmeticCase{"NanosecondsCarryOneSecond", k2000,
                       [](DatetimeImpl& t) { t.AddNanoseconds(1500000000, true); },
                       "2000-01-01 00:00:01", 500000000},
        ArithmeticCase{"NanosecondBorrowsASecond", k2000,
                       [](DatetimeImpl& t) { t.AddNanoseconds(-1, true); }, "1999-12-31 23:59:59",
                       999999999},
        ArithmeticCase{"MinutesBorrowAnHour", k2000, [](DatetimeImpl& t) { t.AddMinutes(-61); },
                       "1999-12-31 22:59:00", 0},
        ArithmeticCase{"HoursCarryADay", k2000, [](DatetimeImpl& t) { t.AddHours(25); },
                       "2000-01-02 01:00:00", 0},
        ArithmeticCase{"DaysAcrossALeapYear", k2000, [](DatetimeImpl& t) { t.AddDays(366); },
                       "2001-01-01 00:00:00", 0},
        ArithmeticCase{"SecondsIntoDays", k2000,
                       [](DatetimeImpl& t) { t.AddSeconds(86400LL * 365 * 400); },
                       "2399-09-26 00:00:00", 0},
        ArithmeticCase{"DayBeforeTheRange", -11644473600, [](DatetimeImpl& t) { t.AddDays(-1); },
                       "invalid", 0},
        ArithmeticCase{"OverflowingShift", k2000, [](DatetimeImpl& t) { t.AddDays(INT64_MAX); },
                       "invalid", 0},
        ArithmeticCase{"InvalidStaysInvalid", DatetimeImpl::kInvalidSeconds,
                       [](DatetimeImpl& t) { t.AddDays(1); }, "invalid", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Shifts that no longer fit the day of month go through the own day
// arithmetic; the result must be the plain second count.
TEST(DatetimeTest, LargeDayShiftsMatchSecondArithmetic) {
  // All three counts lie outside the range of a 32-bit int, the type of tm_mday. The first two
  // stay within the supported dates; the negative one falls before 1601, so both sides must be
  // invalid in the same way.
  for (const std::int64_t days : {3000000000LL, 10000000000LL, -2200000000LL}) {
    // The extra 3723 seconds make the time 01:02:03, so a shift that loses the time of day is
    // noticed.
    DatetimeImpl t = Utc(k2000 + 3723);
    t.AddDays(days);
    const DatetimeImpl expected = Utc(k2000 + 3723 + days * 86400);
    EXPECT_EQ(Fields(t), Fields(expected)) << days;
    EXPECT_EQ(t.Seconds(), expected.Seconds()) << days;
  }
}

TEST(DatetimeTest, ShiftCalendarDaysAgreesWithTheCLibrary) {
  // The starts and shifts sit around leap rules: 951782400 is 29 February 2000, 146097 days are
  // 400 years, and 36524 days from 2000 end on the last day of 2099. The last case runs past 2100,
  // which is not a leap year.
  const struct {
    std::int64_t start;
    std::int64_t shift;
  } cases[] = {{k2000, 0},
               {k2000, 59},
               {k2000, -1},
               {951782400, 1},
               {-11644473600, 146097},
               {k2000 + 86399, 36524},
               {4102444800, -73048},
               {k2000, 1461 * 25 + 3}};
  for (const auto& c : cases) {
    std::tm tm = Utc(c.start).Tm();
    // For the first case, midnight on 2000-01-01 plus 75 seconds minus 30 hours is 1999-12-30
    // 18:01:15, so the borrow crosses a year even with a shift of 0.
    tm.tm_sec += 75;  // fields out of range are brought back as well
    tm.tm_hour -= 30;
    ASSERT_TRUE(Common::ShiftCalendarDays(tm, c.shift));
    // The result is always expressed from January, so a later date has its day count in tm_mday,
    // beyond 31 where necessary.
    EXPECT_EQ(tm.tm_mon, 0);
    // timegm reads the fields as UTC and accepts such a large day, which makes it an independent
    // reference for the sum.
    EXPECT_EQ(static_cast<std::int64_t>(timegm(&tm)), c.start + 75 - 30 * 3600 + c.shift * 86400)
        << c.start << " " << c.shift;
  }
}

class DatetimeAssertTest : public format_test::AssertRecorder {
 protected:
  // Clears forced failures that a test did not use up, or they would hit conversions of the next
  // test.
  void TearDown() override {
    Common::DatetimeTesting::FailNextConversions(0);
    AssertRecorder::TearDown();
  }
};

TEST_F(DatetimeAssertTest, ReadingAnInvalidTimeIsAFailedCheck) {
  const DatetimeImpl t = Utc(DatetimeImpl::kInvalidSeconds);
  // An invalid time still answers, with the year and month that a zeroed std::tm stands for.
  EXPECT_EQ(t.Year(), 1900);
  EXPECT_EQ(t.Month(), 1);
  // One report for each of the two reads; building the invalid time itself adds none.
  ASSERT_EQ(Reports().size(), 2u);
  EXPECT_NE(Reports()[0].find("IsValid(), file core/common/time/datetime_impl"), std::string::npos);
}

TEST_F(DatetimeAssertTest, MonthOutOfRangeIsAFailedCheck) {
  std::tm tm{};
  // tm_mon counts from 0, so 12 is the first value past December. The check applies even though
  // the shift is 0.
  tm.tm_mon = 12;
  EXPECT_FALSE(Common::ShiftCalendarDays(tm, 0));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("tm.tm_mon >= 0 && tm.tm_mon < 12"), std::string::npos);
}

// Where the C library fails, the own day arithmetic normalises the date and
// the conversion is tried again when the year changed.
TEST_F(DatetimeAssertTest, FailedConversionFallsBackToTheDayArithmetic) {
  Common::DatetimeTesting::FailNextConversions(1);
  // 32 December is 1 January 2000, and second 60 after 23:59 carries into 2 January. The year
  // changed from 1999, so the conversion is retried, and the single forced failure is already
  // spent.
  EXPECT_EQ(Fields(UtcDate(1999, 12, 32, 23, 59, 60)), "2000-01-02 00:00:00");
  Common::DatetimeTesting::FailNextConversions(1);
  EXPECT_EQ(Fields(UtcDate(2000, 6, 15)), "invalid");  // the year stayed: nothing to retry
  // One failure for the first attempt and one for the retry.
  Common::DatetimeTesting::FailNextConversions(2);
  EXPECT_EQ(Fields(UtcDate(1999, 12, 32)), "invalid");  // the retry fails as well
  // Neither the fallback nor its invalid results count as failed checks.
  EXPECT_TRUE(Reports().empty());
}

// Local times go through localtime_r and mktime in the C library's zone.
class LocalTimeTest : public testing::Test {
 protected:
  void SetUp() override {
    // In this notation the sign is reversed: CET-1 is one hour ahead of UTC. Summer time runs from
    // the last Sunday of March to the last Sunday of October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library take up the changed TZ, since localtime_r need not reread it by itself.
    tzset();
  }
  void TearDown() override {
    // Puts back the zone that the test environment pins for the other tests.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(LocalTimeTest, FieldsAreInTheLocalZone) {
  DatetimeImpl t;
  t.FromSeconds(DatetimeImpl::kLocal, 0, 0);
  EXPECT_EQ(Fields(t), "1970-01-01 01:00:00");
  DatetimeImpl summer;
  // The kind must be set before Init so that the fields are read as local time.
  summer.SetKind(DatetimeImpl::kLocal);
  summer.Init(2024, 7, 1, 12, 0, 0, 0, -1);
  EXPECT_EQ(summer.Seconds(), 1719828000);  // 10:00 UTC
  summer.AddDays(184);                      // into winter time: still noon on the clock
  EXPECT_EQ(Fields(summer), "2025-01-01 12:00:00");
  // 184 days of 86400 seconds plus one hour: the shift keeps the clock time, and the end of summer
  // time adds the hour.
  EXPECT_EQ(summer.Seconds(), 1735729200);
}

}  // namespace
