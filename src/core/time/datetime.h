// Common::DatetimeImpl: the core's calendar value, a broken-down local or UTC
// time with nanoseconds and its 64-bit second count since 1970-01-01 UTC, with
// calendar arithmetic. Supported: 1601-01-01T00:00:00 UTC onwards, some 29
// million years; anything outside, or a failed conversion, is an invalid time
// (zero fields; reading them is a failed check).
//
//   Common::DatetimeImpl t;
//   t.Init(2000, 1, 1, 0, 0, 0, 0, -1);   // kind stays UTC unless set
//   t.AddSeconds(-1);                       // 1999-12-31 23:59:59
#pragma once

#include <cstdint>
#include <ctime>
#include <limits>

namespace Common {

class DatetimeImpl {
 public:
  static constexpr std::int32_t kLocal = 1;
  static constexpr std::int32_t kUtc = 2;  // any kind but 1 is UTC
  static constexpr std::int64_t kInvalidSeconds = std::numeric_limits<std::int64_t>::min();
  static constexpr std::int64_t kMinSeconds = -11644473600;     // 1601-01-01T00:00:00
  static constexpr std::int64_t kMaxSeconds = 922337189107199;  // last second of the range
  static constexpr std::int64_t kMaxDayNumber = 10675333722;    // days from 1601-01-01

  // An invalid UTC time.
  DatetimeImpl();

  // The broken-down form of a second count (nanoseconds above a second carry
  // into it); outside the range, or when the C library fails, invalid.
  void FromSeconds(std::int32_t kind, std::int64_t seconds, std::uint32_t nanoseconds);
  // Month 1-12 (others carry into the year); then the time is normalised with
  // the daylight-saving hint (-1: let the C library decide). The kind stays.
  void Init(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
            std::int32_t minute, std::int32_t second, std::int64_t nanoseconds,
            std::int32_t dst_hint);

  // Calendar arithmetic with floor carries, so negative amounts borrow. An
  // invalid time stays invalid.
  void AddNanoseconds(std::int64_t n, bool normalise);
  void AddSeconds(std::int64_t n);
  void AddMinutes(std::int64_t n);
  void AddHours(std::int64_t n);
  void AddDays(std::int64_t n);

  // Recomputes the second count and every field from the calendar fields.
  void Normalise(std::int32_t dst_hint);

  bool IsValid() const { return seconds_ != kInvalidSeconds; }
  std::int32_t Second() const;
  std::int32_t Minute() const;
  std::int32_t Hour() const;
  std::int32_t Day() const;
  std::int32_t Month() const;  // 1-12
  std::int32_t Year() const;   // the full year

  std::int64_t Seconds() const { return seconds_; }
  std::uint32_t Nanoseconds() const { return nanoseconds_; }
  std::int32_t Kind() const { return kind_; }
  void SetKind(std::int32_t kind) { kind_ = kind; }
  const std::tm& Tm() const { return tm_; }

  // UTC constants: the first and last instants of the range and the epoch.
  static const DatetimeImpl& Minimum();
  static const DatetimeImpl& Maximum();
  static const DatetimeImpl& Epoch();

 private:
  void Invalidate();
  void AddNanosecondsWith(std::int64_t n, bool normalise, std::int32_t dst_hint);
  void AddUnits(std::int64_t n, int level, std::int32_t dst_hint);
  void AddDaysWith(std::int64_t n, std::int32_t dst_hint);
  void NormaliseWith(std::int32_t dst_hint);
  bool Convert(std::int32_t dst_hint);  // mktime or timegm; false when the C library failed
  std::int32_t Field(int std::tm::*field) const;

  std::tm tm_{};
  std::int64_t seconds_ = kInvalidSeconds;
  std::uint32_t nanoseconds_ = 0;
  std::int32_t kind_ = kUtc;
};

// The day arithmetic behind large AddDays shifts and the fallback where the C
// library cannot convert: moves the date by `shift_days` and brings seconds,
// minutes and hours into range, leaving the result as a day of the year in
// January (month 0, day of month up to 366) for a later normalisation. False,
// with `tm` partly changed, when the month is out of 0-11, an amount
// overflows or the date leaves the range.
bool ShiftCalendarDays(std::tm& tm, std::int64_t shift_days);

}  // namespace Common
