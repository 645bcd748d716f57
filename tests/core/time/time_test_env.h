// Test environment of the time area: the C library's zone, ICU's zone and
// ICU's locale are pinned (UTC, en_US) so results do not depend on LANG or
// TZ; failed checks reach only the recorder of the formatter tests.
#pragma once

#include <ctime>
#include <string>

#include "core/processor/format_test_env.h"
#include "core/time/datetime.h"

namespace time_test {

inline bool PinZone() {
  setenv("TZ", "UTC", 1);
  tzset();
  return format_test::kPinned;
}
inline const bool kZonePinned = PinZone();

// "YYYY-MM-DD hh:mm:ss" of the fields, or "invalid".
inline std::string Fields(const Common::DatetimeImpl& t) {
  if (!t.IsValid()) return "invalid";
  const std::tm& tm = t.Tm();
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace time_test
