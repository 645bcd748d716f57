// Common::TimeFormat: writes and reads a Common::DatetimeImpl as a date, a
// time or both, in one of ICU's styles for ICU's default locale. The
// calendar fields of the value are shown as they are, in no other zone.
//
//   std::unique_ptr<Common::TimeFormat> format(Common::CreateTimeFormat(0, 2));
//   Common::String text;
//   format->Format(t, text);   // short date, medium time: "1/2/24, 3:04:05 PM"
#pragma once

#include <unicode/uversion.h>

#include <cstdint>
#include <memory>

#include "core/text/common_string.h"
#include "core/time/datetime.h"

U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace Common {

class TimeFormat {
 public:
  // Sets `out` to the text; answers its length. An invalid time, or a
  // calendar that cannot be made, gives the empty text and 0.
  virtual std::int32_t Format(const DatetimeImpl& datetime, Common::String& out) = 0;
  // 0 when the text was read into a valid local time; -1 otherwise, with an
  // invalid local time in `out`.
  virtual std::int32_t Parse(const Common::String& text, DatetimeImpl& out) = 0;
  virtual ~TimeFormat();
};

class TimeFormatIcu final : public TimeFormat {
 public:
  explicit TimeFormatIcu(icu::DateFormat* adopted);
  ~TimeFormatIcu() override;
  std::int32_t Format(const DatetimeImpl& datetime, Common::String& out) override;
  std::int32_t Parse(const Common::String& text, DatetimeImpl& out) override;

 private:
  std::unique_ptr<icu::DateFormat> format_;
};

// Style index 1 medium, 2 long, 3 full, any other short. Kind 0 a date, 1 a
// time, any other a date in that style with a medium time. The caller owns it.
TimeFormat* CreateTimeFormat(std::int32_t style_index, std::int32_t kind);

// The ICU format behind CreateTimeFormat, in ICU's default locale (null when
// ICU makes none); the processor family's date formats are made the same way.
icu::DateFormat* CreateIcuDateFormat(std::int32_t style_index, std::int32_t kind);

}  // namespace Common
