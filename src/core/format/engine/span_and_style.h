// Two small pieces the date and duration subformats of the formatter
// families share: the hours:minutes:seconds text of a duration, in the form a
// family writes it, and the mapping of a style word to a date style index.
//
//   FormatEngine::TimeSpanText(3723004, true, FormatEngine::TimeSpanForm::kTwoDigits)
//       == u"01:02:03.004"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace FormatEngine {

// kTwoDigits: "01:02:03"; kPlain: "1:2:3". Hours are never reduced.
enum class TimeSpanForm { kTwoDigits, kPlain };

std::u16string TimeSpanText(std::uint32_t milliseconds, bool with_milliseconds, TimeSpanForm form);

struct DateStyleWord {
  const char16_t* word;
  int index;
};

// The index of the first word equal to the text, or `fallback` (and
// `matched` false) when none is.
int DateStyleIndex(const char16_t* text, std::size_t length, const DateStyleWord* words,
                   std::size_t word_count, int fallback, bool* matched);

}  // namespace FormatEngine
