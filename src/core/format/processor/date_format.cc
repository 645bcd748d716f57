/*
 * Formats and parses dates and times through an ICU format chosen by kind and style index, and
 * formats durations through the shared engine text. Parse is the core of reading: it completes a
 * lone date or time from the current moment, and ParseSeconds builds on it. FormatToBuffer
 * likewise builds on Format. Parsing returns 0 or an ICU error code, while formatting returns a
 * length.
 */
#include "core/format/processor/date_format.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>

#include "core/format/engine/span_and_style.h"
#include "core/time/time_format.h"

namespace Processor {
namespace {

class TimeSpanFormatImpl final : public TimeSpanFormat {
 public:
  std::int32_t Format(String& out, std::uint32_t milliseconds,
                      bool with_milliseconds) const override {
    // Replaces the content of `out`, unlike DateFormatICU::Format, which appends.
    out = String(FormatEngine::TimeSpanText(milliseconds, with_milliseconds,
                                            FormatEngine::TimeSpanForm::kTwoDigits));
    return out.length();
  }
};

}  // namespace

DateFormat::~DateFormat() = default;
TimeSpanFormat::~TimeSpanFormat() = default;

DateFormatICU::DateFormatICU(std::int32_t kind, std::int32_t style_index)
    : format_(Common::CreateIcuDateFormat(style_index, kind)), kind_(kind) {}

DateFormatICU::~DateFormatICU() = default;

std::int32_t DateFormatICU::Format(String& out, const double* time) const {
  if (format_ == nullptr || time == nullptr) return 0;
  // ICU appends to `out`, so earlier content stays and counts in the returned length.
  format_->format(*time, out);
  return out.length();
}

// Writes `*time` only on success, in milliseconds since the epoch. What the text lacks comes from
// the current moment: a time gets today's date, a date gets the present hour, minute and second.
std::int32_t DateFormatICU::Parse(const icu::UnicodeString& text, double* time) const {
  if (format_ == nullptr) return U_UNSUPPORTED_ERROR;
  UErrorCode status = U_ZERO_ERROR;
  const UDate parsed = format_->parse(text, status);
  if (U_FAILURE(status)) return status;
  if (kind_ == kDateTime) {
    *time = parsed;
    return 0;
  }
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
  if (U_FAILURE(status)) return status;
  const UDate now = icu::Calendar::getNow();
  // ICU calls do nothing once `status` holds a failure, so one check after several calls is
  // enough.
  calendar->setTime(now, status);
  if (kind_ == kTime) {
    // The parsed time of day on the current day.
    std::int32_t raw = 0;
    std::int32_t dst = 0;
    // `false` says that `now` is UTC, not local time; both offsets come back in milliseconds.
    calendar->getTimeZone().getOffset(now, false, raw, dst, status);
    calendar->set(UCAL_HOUR, 0);
    // The hour field set last decides, so this one prevails over UCAL_HOUR.
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);  // else the current instant's milliseconds stay
    const UDate midnight = calendar->getTime(status);
    if (U_FAILURE(status)) return status;
    *time = midnight + raw + dst + parsed;
    return 0;
  }
  // The parsed date at the current time of day.
  const std::int32_t hour = calendar->get(UCAL_HOUR_OF_DAY, status);
  // The clock fields must be read before setTime below replaces the current moment with the parsed
  // date.
  const std::int32_t minute = calendar->get(UCAL_MINUTE, status);
  const std::int32_t second = calendar->get(UCAL_SECOND, status);
  calendar->setTime(parsed, status);
  calendar->set(UCAL_HOUR_OF_DAY, hour);
  calendar->set(UCAL_MINUTE, minute);
  calendar->set(UCAL_SECOND, second);
  const UDate result = calendar->getTime(status);
  if (U_FAILURE(status)) return status;
  *time = result;
  return 0;
}

// Copies at most `capacity` units and adds no terminator. The result is the full length, so a
// value above `capacity` means the text was cut; a null buffer just asks for the length.
std::int32_t DateFormatICU::FormatToBuffer(char16_t* buffer, std::int32_t capacity,
                                           const double* time) const {
  String text;
  Format(text, time);
  const std::int32_t copied = std::min(text.length(), std::max<std::int32_t>(capacity, 0));
  if (buffer != nullptr && copied > 0) text.extract(0, copied, buffer);
  return text.length();
}

std::int32_t DateFormatICU::ParseSeconds(const icu::UnicodeString& text,
                                         std::int64_t* seconds) const {
  double time = 0;
  const std::int32_t status = Parse(text, &time);
  // Rounds toward zero, also before the epoch: -1500 ms becomes -1. On failure `*seconds` stays
  // untouched.
  if (status == 0) *seconds = static_cast<std::int64_t>(std::trunc(time / 1000.0));
  return status;
}

// The three creators differ only in the kind they pass, and the caller owns the result. The object
// exists even if it has no ICU format; Format then returns 0 and Parse U_UNSUPPORTED_ERROR.
DateFormat* CreateDateFormat(std::int32_t style_index) {
  return new DateFormatICU(DateFormatICU::kDate, style_index);
}
DateFormat* CreateTimeFormat(std::int32_t style_index) {
  return new DateFormatICU(DateFormatICU::kTime, style_index);
}
DateFormat* CreateDateTimeFormat(std::int32_t style_index) {
  return new DateFormatICU(DateFormatICU::kDateTime, style_index);
}

TimeSpanFormat* CreateTimeSpanFormat() { return new TimeSpanFormatImpl(); }

}  // namespace Processor
