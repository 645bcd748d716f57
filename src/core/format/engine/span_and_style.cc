/*
 * Writes a duration as hours, minutes and seconds, and maps a date style word to its index. Both
 * are stateless and depend only on their arguments.
 */
#include "core/format/engine/span_and_style.h"

#include <string_view>

namespace FormatEngine {
namespace {

// Digits are collected lowest first, padded with zeros up to `min_digits` and written in reverse.
// Longer values are not cut; a 32-bit value needs at most 10 of the 12 places.
void AppendNumber(std::u16string& out, std::uint32_t value, int min_digits) {
  char16_t digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < min_digits) digits[n++] = u'0';
  while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

// For 3723004: 3723004 / 3600000 is 1 hour, the remainder 123004 / 60000 is 2 minutes, and 3004 /
// 1000 is 3 seconds.
std::u16string TimeSpanText(std::uint32_t milliseconds, bool with_milliseconds, TimeSpanForm form) {
  const int width = form == TimeSpanForm::kTwoDigits ? 2 : 1;
  std::u16string out;
  AppendNumber(out, milliseconds / 3600000, width);
  out.push_back(u':');
  AppendNumber(out, milliseconds % 3600000 / 60000, width);
  out.push_back(u':');
  AppendNumber(out, milliseconds % 60000 / 1000, width);
  if (with_milliseconds) {
    out.push_back(u'.');
    // Three digits in both forms, so 4 ms reads ".004".
    AppendNumber(out, milliseconds % 1000, 3);
  }
  return out;
}

int DateStyleIndex(const char16_t* text, std::size_t length, const DateStyleWord* words,
                   std::size_t word_count, int fallback, bool* matched) {
  const std::u16string_view view(text, length);
  // The comparison is exact, including case.
  for (std::size_t i = 0; i < word_count; ++i) {
    if (view == words[i].word) {
      if (matched != nullptr) *matched = true;
      return words[i].index;
    }
  }
  if (matched != nullptr) *matched = false;
  return fallback;
}

}  // namespace FormatEngine
