// Date and duration formatters of the processor library. DateFormatICU is
// ICU's date, time or date-and-time format of the default locale in one of
// four styles (index 0 short, 1 medium, 2 long, 3 full; date and time always
// use the medium time style); TimeSpanFormat writes milliseconds as
// hours:minutes:seconds with two digits each.
//
//   std::unique_ptr<Processor::DateFormat> date(Processor::CreateDateFormat(2));
//   double now = icu::Calendar::getNow();
//   Processor::String out;
//   date->Format(out, &now);
#pragma once

#include <cstdint>
#include <memory>

#include "core/processor/processor_string.h"

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace Processor {

// Times are ICU dates: milliseconds since 1970-01-01 00:00 UTC, shown in ICU's
// default time zone.
class DateFormat {
 public:
  // Appends the text; answers the new length of `out`, 0 when nothing was formatted.
  virtual std::int32_t Format(String& out, const double* time) const = 0;
  // 0 on success, otherwise ICU's status code.
  virtual std::int32_t Parse(const icu::UnicodeString& text, double* time) const = 0;
  virtual ~DateFormat();
  // Copies at most `capacity` units, without a terminator; answers the full length.
  virtual std::int32_t FormatToBuffer(char16_t* buffer, std::int32_t capacity,
                                      const double* time) const = 0;
  // Parse, then whole seconds (truncated); `seconds` is untouched on failure.
  virtual std::int32_t ParseSeconds(const icu::UnicodeString& text,
                                    std::int64_t* seconds) const = 0;
};

class DateFormatICU final : public DateFormat {
 public:
  enum Kind { kDate = 0, kTime = 1, kDateTime = 2 };
  DateFormatICU(std::int32_t kind, std::int32_t style_index);
  ~DateFormatICU() override;
  std::int32_t Format(String& out, const double* time) const override;
  std::int32_t Parse(const icu::UnicodeString& text, double* time) const override;
  std::int32_t FormatToBuffer(char16_t* buffer, std::int32_t capacity,
                              const double* time) const override;
  std::int32_t ParseSeconds(const icu::UnicodeString& text, std::int64_t* seconds) const override;

 private:
  std::unique_ptr<icu::DateFormat> format_;
  std::int32_t kind_;
};

DateFormat* CreateDateFormat(std::int32_t style_index);
DateFormat* CreateTimeFormat(std::int32_t style_index);
DateFormat* CreateDateTimeFormat(std::int32_t style_index);

class TimeSpanFormat {
 public:
  virtual ~TimeSpanFormat();
  // Sets `out` to "HH:MM:SS" (hours keep all their digits), with ".mmm" when
  // asked; answers its length.
  virtual std::int32_t Format(String& out, std::uint32_t milliseconds,
                              bool with_milliseconds) const = 0;
};

TimeSpanFormat* CreateTimeSpanFormat();

}  // namespace Processor
