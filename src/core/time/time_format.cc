/*
 * Formats and parses calendar values through an ICU date format and a Gregorian calendar made
 * afresh for each call. Format copies the fields of the value into the calendar and lets ICU write
 * it; Parse lets ICU fill a calendar and passes its fields to DatetimeImpl::Init. The locale of
 * the calendars is chosen once and shared behind a mutex, while a date format takes ICU's default
 * locale at the time it is created.
 */
#include "core/time/time_format.h"

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>

#include <mutex>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"

namespace Common {
namespace {

constexpr const char* kSource = "core/common/time/format_icu";

icu::DateFormat::EStyle IcuStyle(std::int32_t index) {
  switch (index) {
    case 1:
      return icu::DateFormat::kMedium;
    case 2:
      return icu::DateFormat::kLong;
    case 3:
      return icu::DateFormat::kFull;
    default:
      return icu::DateFormat::kShort;
  }
}

// The locale the calendars are made for, chosen at the first calendar.
struct CalendarLocale {
  // Guards both fields below. Once chosen is set the locale stays, even if ICU's default changes
  // later.
  std::mutex mutex;
  icu::Locale locale;
  bool chosen = false;
};

CalendarLocale& TheCalendarLocale() {
  static CalendarLocale cache;
  return cache;
}

using Calendar = std::unique_ptr<icu::GregorianCalendar>;

Calendar Checked(Calendar calendar, UErrorCode dErr) {
  if (U_FAILURE(dErr)) {
    MV_SAFE_ASSERT_AT("U_SUCCESS(dErr)", kSource);
    return nullptr;
  }
  return calendar;
}

// ICU's default locale, unless ICU has no data for it: then the locale of
// the message catalogue, when ICU knows that one.
Calendar ChooseLocaleAndMakeCalendar(CalendarLocale& cache) {
  // The caller holds cache.mutex; locking it here again would deadlock.
  const icu::Locale& fallback = icu::Locale::getDefault();
  UErrorCode dErr = U_ZERO_ERROR;
  Calendar calendar = std::make_unique<icu::GregorianCalendar>(fallback, dErr);
  if (U_FAILURE(dErr) || dErr == U_USING_DEFAULT_WARNING) {
    const char* name = GetMessageStringA(MSG_LOCALE_NAME);
    const icu::Locale catalogue(name != nullptr ? name : "");
    if (catalogue != fallback) {
      UErrorCode status = U_ZERO_ERROR;
      Calendar other = std::make_unique<icu::GregorianCalendar>(catalogue, status);
      // If the default locale failed outright, any success of the catalogue's locale is enough,
      // warnings included. If it merely fell back to ICU's default data, the other has to be an
      // exact match, as a second fallback would gain nothing.
      if (U_FAILURE(dErr) ? U_SUCCESS(status) : status == U_ZERO_ERROR) {
        cache.locale = catalogue;
        cache.chosen = true;
        return other;
      }
    }
  }
  cache.locale = fallback;
  cache.chosen = true;
  return Checked(std::move(calendar), dErr);
}

Calendar MakeCalendar(const DatetimeImpl& datetime) {
  CalendarLocale& cache = TheCalendarLocale();
  Calendar calendar;
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (cache.chosen) {
      UErrorCode dErr = U_ZERO_ERROR;
      calendar = Checked(std::make_unique<icu::GregorianCalendar>(cache.locale, dErr), dErr);
    } else {
      calendar = ChooseLocaleAndMakeCalendar(cache);
    }
  }
  if (calendar == nullptr) return nullptr;
  const std::tm& tm = datetime.Tm();
  // ICU counts months from 0 as tm does, so just the year needs an offset: 99 becomes 1999.
  calendar->set(tm.tm_year + 1900, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // A new calendar holds the current instant: its milliseconds must not stay.
  calendar->set(UCAL_MILLISECOND, static_cast<std::int32_t>(datetime.Nanoseconds() / 1000000));
  return calendar;
}

std::int32_t FieldOr(const icu::Calendar& calendar, UCalendarDateFields field,
                     std::int32_t fallback) {
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t value = calendar.get(field, status);
  return U_SUCCESS(status) ? value : fallback;
}

}  // namespace

TimeFormat::~TimeFormat() = default;

TimeFormatIcu::TimeFormatIcu(icu::DateFormat* adopted) : format_(adopted) {}
TimeFormatIcu::~TimeFormatIcu() = default;

std::int32_t TimeFormatIcu::Format(const DatetimeImpl& datetime, Common::String& out) {
  out.clear();
  if (!datetime.IsValid() || format_ == nullptr) return 0;
  const Calendar calendar = MakeCalendar(datetime);
  if (calendar == nullptr) return 0;
  icu::UnicodeString text;
  icu::FieldPosition unwanted(icu::FieldPosition::DONT_CARE);
  format_->format(*calendar, text, unwanted);
  // The length is passed because getBuffer does not promise a terminating null.
  out.assign(text.getBuffer(), static_cast<std::size_t>(text.length()));
  return static_cast<std::int32_t>(out.size());
}

std::int32_t TimeFormatIcu::Parse(const Common::String& text, DatetimeImpl& out) {
  // Reset first, so that the failure returns leave an invalid time; Init keeps the local kind set
  // here.
  out = DatetimeImpl();
  out.SetKind(DatetimeImpl::kLocal);
  if (format_ == nullptr) return -1;
  // Fields that the text does not mention keep the values of this calendar: a bare "3:04 PM" gives
  // 1970-01-01 15:04:00, and a bare date gives midnight.
  const Calendar calendar = MakeCalendar(DatetimeImpl::Epoch());
  if (calendar == nullptr) return -1;
  // This constructor refers to the characters of text without copying them, so text has to outlive
  // source; false says that no terminator is promised.
  const icu::UnicodeString source(false, text.data(), static_cast<std::int32_t>(text.size()));
  icu::ParsePosition position(0);
  format_->parse(source, *calendar, position);
  // The position stays at 0 when nothing could be read. Characters after the part that was read
  // are not examined.
  if (position.getIndex() == 0) return -1;
  out.Init(FieldOr(*calendar, UCAL_YEAR, 0), FieldOr(*calendar, UCAL_MONTH, 0) + 1,
           FieldOr(*calendar, UCAL_DATE, 0), FieldOr(*calendar, UCAL_HOUR_OF_DAY, 0),
           FieldOr(*calendar, UCAL_MINUTE, 0), FieldOr(*calendar, UCAL_SECOND, 0), 0, -1);
  return out.IsValid() ? 0 : -1;
}

icu::DateFormat* CreateIcuDateFormat(std::int32_t style_index, std::int32_t kind) {
  const icu::Locale& locale = icu::Locale::getDefault();
  switch (kind) {
    case 0:
      return icu::DateFormat::createDateInstance(IcuStyle(style_index), locale);
    case 1:
      return icu::DateFormat::createTimeInstance(IcuStyle(style_index), locale);
    default:
      return icu::DateFormat::createDateTimeInstance(IcuStyle(style_index),
                                                     icu::DateFormat::kMedium, locale);
  }
}

TimeFormat* CreateTimeFormat(std::int32_t style_index, std::int32_t kind) {
  // The new object owns the format. A null one is accepted: Format then answers 0 and Parse -1.
  return new TimeFormatIcu(CreateIcuDateFormat(style_index, kind));
}

}  // namespace Common
