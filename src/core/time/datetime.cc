/*
 * Keeps a calendar time as tm fields plus a second count and does its arithmetic on the fields.
 * Amounts carry upwards from nanoseconds through seconds, minutes and hours into days;
 * NormaliseWith and Convert then let mktime or timegm recompute fields and count together. Where
 * that conversion fails, ShiftCalendarDays moves the date by its own day numbers and the
 * conversion may be tried again. A result outside the range ends in Invalidate, and the public Add
 * operations leave such a time alone.
 */
#include "core/time/datetime.h"

#include <algorithm>
#include <atomic>

#include "core/base/run_value.h"
#include "core/diag/safe_assert.h"
#include "core/time/datetime_conversions_impl.h"

namespace Common {
namespace {

constexpr const char* kSource = "core/common/time/datetime_impl";
constexpr std::int64_t kNanosPerSecond = 1000000000;
// The arithmetic of the Add operations lets the C library decide on daylight
// saving, so that wall-clock results stay wall-clock results.
constexpr std::int32_t kFreeDst = -1;

std::atomic<int> failing_conversions{0};
const RunValue kFailingConversions([] { failing_conversions.store(0); });

// C++ division rounds towards zero, which would lose a borrow: -1 / 60 is 0, while the floor is -1
// and FloorMod gives 59, so going back one second from a full minute lands on second 59 of the
// minute before.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}
std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

bool IsLeap(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }
std::int64_t DaysInYear(std::int64_t year) { return IsLeap(year) ? 366 : 365; }

constexpr int kDaysBeforeMonth[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                         {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

constexpr std::int64_t kDaysPer400Years = 146097;
constexpr std::int64_t kDaysPer100Years = 36524;
constexpr std::int64_t kDaysPer4Years = 1461;

// Days from 1601-01-01 to January 1 of `year` (negative before 1601).
std::int64_t DaysBeforeYear(std::int64_t year) {
  // Years before 1601 need the floor as well: for 1600, y is -1 and the sum is -365 - 1 + 1 - 1 =
  // -366, the length of that leap year.
  const std::int64_t y = year - 1601;
  return y * 365 + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400);
}

// A day number from 1601-01-01 (not negative) as a year and a day of that year.
void SplitDayNumber(std::int64_t number, std::int64_t& year, std::int64_t& day_of_year) {
  const std::int64_t cycles400 = number / kDaysPer400Years;
  std::int64_t rest = number % kDaysPer400Years;
  // Both caps at 3 serve the extra day that ends a cycle. Day 146096 gives 146096 / 36524 = 4,
  // capped to 3 with rest 36524; that is 24 four-year cycles with rest 1460, where 1460 / 365 = 4
  // is capped again: year 2000, day 365, its 31 December.
  const std::int64_t centuries = std::min<std::int64_t>(rest / kDaysPer100Years, 3);
  rest -= centuries * kDaysPer100Years;
  const std::int64_t cycles4 = rest / kDaysPer4Years;
  rest %= kDaysPer4Years;
  const std::int64_t years = std::min<std::int64_t>(rest / 365, 3);
  rest -= years * 365;
  year = 1601 + 400 * cycles400 + 100 * centuries + 4 * cycles4 + years;
  day_of_year = rest;
}

// Adds a carry to one tm field, brings it into [0, base) and answers the
// floor carry out of it.
std::int64_t CarryInto(int& field, std::int64_t carry, std::int64_t base) {
  const std::int64_t sum = std::int64_t{field} + carry;
  field = static_cast<int>(FloorMod(sum, base));
  return FloorDiv(sum, base);
}

}  // namespace

bool ShiftCalendarDays(std::tm& tm, std::int64_t shift_days) {
  // The month indexes the table below, so it is checked first; the other fields may be out of
  // range and are carried.
  if (!(tm.tm_mon >= 0 && tm.tm_mon < 12)) {
    MV_SAFE_ASSERT_AT("tm.tm_mon >= 0 && tm.tm_mon < 12", kSource);
    return false;
  }
  std::int64_t year = std::int64_t{tm.tm_year} + 1900;
  std::int64_t day =
      kDaysBeforeMonth[IsLeap(year) ? 1 : 0][tm.tm_mon] + std::int64_t{tm.tm_mday} - 1;
  if (__builtin_add_overflow(day, shift_days, &day)) return false;
  std::int64_t carry = CarryInto(tm.tm_sec, 0, 60);
  carry = CarryInto(tm.tm_min, carry, 60);
  carry = CarryInto(tm.tm_hour, carry, 24);
  if (__builtin_add_overflow(day, carry, &day)) return false;
  // 1999-12-32 is day 365 of a 365-day year, so it becomes a day number and is split again into
  // 2000, day 0. Negative numbers are refused first because SplitDayNumber uses plain divisions.
  if (day < 0 || day >= DaysInYear(year)) {
    std::int64_t number = 0;
    if (__builtin_add_overflow(DaysBeforeYear(year), day, &number)) return false;
    if (number < 0 || number > DatetimeImpl::kMaxDayNumber) return false;
    SplitDayNumber(number, year, day);
  }
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = 0;
  tm.tm_mday = static_cast<int>(day + 1);
  return true;
}

DatetimeImpl::DatetimeImpl() = default;

// kind_ is kept, so a local time that became invalid is still local when Init fills it again.
void DatetimeImpl::Invalidate() {
  tm_ = std::tm{};
  seconds_ = kInvalidSeconds;
  nanoseconds_ = 0;
}

void DatetimeImpl::FromSeconds(std::int32_t kind, std::int64_t seconds, std::uint32_t nanoseconds) {
  kind_ = kind;
  // The carry is added before the range test, so the limits apply to the final second: 2500000000
  // nanoseconds add 2 seconds and leave 500000000.
  if (seconds == kInvalidSeconds ||
      __builtin_add_overflow(seconds, nanoseconds / kNanosPerSecond, &seconds) ||
      seconds < kMinSeconds || seconds > kMaxSeconds) {
    Invalidate();
    return;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm out{};
  const bool converted =
      kind == kLocal ? localtime_r(&t, &out) != nullptr : gmtime_r(&t, &out) != nullptr;
  if (!converted) {
    Invalidate();
    return;
  }
  tm_ = out;
  seconds_ = seconds;
  nanoseconds_ = static_cast<std::uint32_t>(nanoseconds % kNanosPerSecond);
}

void DatetimeImpl::Init(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                        std::int32_t minute, std::int32_t second, std::int64_t nanoseconds,
                        std::int32_t dst_hint) {
  // Month 0 of 2000 gives months -1, a year carry of -1 and tm_mon 11: December 1999.
  const std::int64_t months = std::int64_t{month} - 1;
  const std::int64_t tm_year = std::int64_t{year} - 1900 + FloorDiv(months, 12);
  if (tm_year < std::numeric_limits<int>::min() || tm_year > std::numeric_limits<int>::max()) {
    Invalidate();
    return;
  }
  tm_ = std::tm{};
  tm_.tm_sec = second;
  tm_.tm_min = minute;
  tm_.tm_hour = hour;
  tm_.tm_mday = day;
  tm_.tm_mon = static_cast<int>(FloorMod(months, 12));
  tm_.tm_year = static_cast<int>(tm_year);
  tm_.tm_isdst = dst_hint;
  nanoseconds_ = 0;
  seconds_ = 0;  // fields stored, second count not yet computed
  // Normalising is requested because, without a carry from the nanoseconds, the placeholder count
  // and unreduced fields would remain.
  AddNanosecondsWith(nanoseconds, true, dst_hint);
}

void DatetimeImpl::AddNanoseconds(std::int64_t n, bool normalise) {
  if (IsValid()) AddNanosecondsWith(n, normalise, kFreeDst);
}
void DatetimeImpl::AddSeconds(std::int64_t n) {
  if (IsValid()) AddUnits(n, 0, kFreeDst);
}
void DatetimeImpl::AddMinutes(std::int64_t n) {
  if (IsValid()) AddUnits(n, 1, kFreeDst);
}
void DatetimeImpl::AddHours(std::int64_t n) {
  if (IsValid()) AddUnits(n, 2, kFreeDst);
}
void DatetimeImpl::AddDays(std::int64_t n) {
  if (IsValid()) AddDaysWith(n, kFreeDst);
}

void DatetimeImpl::Normalise(std::int32_t dst_hint) {
  if (IsValid()) NormaliseWith(dst_hint);
}

void DatetimeImpl::AddNanosecondsWith(std::int64_t n, bool normalise, std::int32_t dst_hint) {
  // Splitting n before adding keeps amounts near the 64-bit limits from overflowing. Taking 1 from
  // 0 nanoseconds gives total 999999999 and carry -1.
  const std::int64_t total = std::int64_t{nanoseconds_} + FloorMod(n, kNanosPerSecond);
  const std::int64_t carry = FloorDiv(n, kNanosPerSecond) + total / kNanosPerSecond;
  nanoseconds_ = static_cast<std::uint32_t>(total % kNanosPerSecond);
  if (carry != 0) {
    AddUnits(carry, 0, dst_hint);
  } else if (normalise) {
    NormaliseWith(dst_hint);
  }
}

// Seconds (level 0), minutes (1) and hours (2) carry upwards until a carry
// is zero; what is left over becomes days.
void DatetimeImpl::AddUnits(std::int64_t n, int level, std::int32_t dst_hint) {
  static constexpr struct {
    int std::tm::*field;
    std::int64_t base;
  } kLevels[] = {{&std::tm::tm_sec, 60}, {&std::tm::tm_min, 60}, {&std::tm::tm_hour, 24}};
  // Adding 1 second to 23:59:59 gives the sums 60, 60 and 24, leaves three zeros and hands one day
  // to AddDaysWith.
  for (; level < 3; ++level) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(std::int64_t{tm_.*kLevels[level].field}, n, &sum)) {
      Invalidate();
      return;
    }
    tm_.*kLevels[level].field = static_cast<int>(FloorMod(sum, kLevels[level].base));
    n = FloorDiv(sum, kLevels[level].base);
    if (n == 0) {
      NormaliseWith(dst_hint);
      return;
    }
  }
  AddDaysWith(n, dst_hint);
}

void DatetimeImpl::AddDaysWith(std::int64_t n, std::int32_t dst_hint) {
  std::int64_t sum = 0;
  // A day far outside its month may be stored, as the conversion reduces it. If the sum does not
  // fit an int, ShiftCalendarDays starts from the unchanged tm_mday.
  if (!__builtin_add_overflow(std::int64_t{tm_.tm_mday}, n, &sum) &&
      sum >= std::numeric_limits<int>::min() && sum <= std::numeric_limits<int>::max()) {
    tm_.tm_mday = static_cast<int>(sum);
  } else if (!ShiftCalendarDays(tm_, n)) {
    Invalidate();
    return;
  }
  NormaliseWith(dst_hint);
}

void DatetimeImpl::NormaliseWith(std::int32_t dst_hint) {
  bool converted = Convert(dst_hint);
  if (!converted) {
    const int year = tm_.tm_year;
    // A second try is made when the shift reached another year, as 1999-12-32 becomes 2000-01-01.
    // With the same year it would be the date just refused.
    if (ShiftCalendarDays(tm_, 0) && tm_.tm_year != year) converted = Convert(dst_hint);
  }
  if (!converted || seconds_ < kMinSeconds || seconds_ > kMaxSeconds) Invalidate();
}

bool DatetimeImpl::Convert(std::int32_t dst_hint) {
  // Works on a copy, so that a failure leaves tm_ intact for the fallback in NormaliseWith.
  std::tm fields = tm_;
  fields.tm_isdst = dst_hint;
  // A result of -1 is both the error value and the valid second before the epoch. Success sets
  // tm_wday to 0-6, so a -1 still there marks the failure.
  fields.tm_wday = -1;
  // The load keeps ordinary calls from counting below 0; testing the old value of fetch_sub keeps
  // racing threads from failing more calls than requested.
  if (failing_conversions.load() > 0 && failing_conversions.fetch_sub(1) > 0) return false;
  const std::time_t t = kind_ == kLocal ? mktime(&fields) : timegm(&fields);
  if (t == static_cast<std::time_t>(-1) && fields.tm_wday == -1) return false;
  tm_ = fields;
  seconds_ = static_cast<std::int64_t>(t);
  return true;
}

std::int32_t DatetimeImpl::Field(int std::tm::*field) const {
  if (!IsValid()) MV_SAFE_ASSERT_AT("IsValid()", kSource);
  return tm_.*field;
}

std::int32_t DatetimeImpl::Second() const { return Field(&std::tm::tm_sec); }
std::int32_t DatetimeImpl::Minute() const { return Field(&std::tm::tm_min); }
std::int32_t DatetimeImpl::Hour() const { return Field(&std::tm::tm_hour); }
std::int32_t DatetimeImpl::Day() const { return Field(&std::tm::tm_mday); }
std::int32_t DatetimeImpl::Month() const { return Field(&std::tm::tm_mon) + 1; }
std::int32_t DatetimeImpl::Year() const { return Field(&std::tm::tm_year) + 1900; }

namespace {

DatetimeImpl MakeUtc(std::int64_t seconds, std::uint32_t nanoseconds) {
  DatetimeImpl t;
  t.FromSeconds(DatetimeImpl::kUtc, seconds, nanoseconds);
  return t;
}

}  // namespace

// Built at first use, so start-up initialisers in other files can call it whatever their order.
const DatetimeImpl& DatetimeImpl::Minimum() {
  static const DatetimeImpl minimum = MakeUtc(kMinSeconds, 0);
  return minimum;
}
const DatetimeImpl& DatetimeImpl::Maximum() {
  static const DatetimeImpl maximum = MakeUtc(kMaxSeconds, 999999999);
  return maximum;
}
const DatetimeImpl& DatetimeImpl::Epoch() {
  static const DatetimeImpl epoch = MakeUtc(0, 0);
  return epoch;
}

std::atomic<int>& FailingConversions() { return failing_conversions; }

}  // namespace Common
