// The "date", "time", "date_time" and "time_span" subformats.
#include <cmath>
#include <iterator>

#include "core/diag/safe_assert.h"
#include "core/format/engine/span_and_style.h"
#include "core/format/text/digits.h"
#include "core/format/text/text_subformats.h"

namespace TextFormat {
namespace {

constexpr const char* kTimeSource = "text_format/time_subformat";
constexpr const char* kTimeSpanSource = "text_format/time_span_subformat";

// The numbers are the style indexes handed to CreateTimeFormat; index 1 has no word here.
constexpr FormatEngine::DateStyleWord kStyleWords[] = {{u"short", 0}, {u"long", 2}, {u"full", 3}};
constexpr std::int32_t kFullStyle = 3;

// Truncation toward zero, held to the 64-bit range (a NaN counts as 0).
std::int64_t TruncateToInt64(double value) {
  // Must come first: a NaN fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  // As a double this constant is rounded up to 2^63, the first value that no longer fits, so >= is
  // the exact test.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

void TimeSubformat::Format(Common::String& out, const Argument& argument, const Parts& parts) {
  const Common::String style = TrimmedBlanks(parts[kStylePart]);
  bool known = false;
  const std::int32_t index = FormatEngine::DateStyleIndex(
      style.data(), style.size(), kStyleWords, std::size(kStyleWords), kFullStyle, &known);
  // An unknown style does not end the call: the date is still written with the index that
  // DateStyleIndex answered.
  if (!known) MV_SAFE_ASSERT_AT("false", kTimeSource);
  if (argument.GetTag() != Argument::kDatetime) {
    MV_SAFE_ASSERT_AT("false", kTimeSource);
    return;
  }
  // The kind is fixed at construction, so the style index alone tells whether the kept formatter
  // fits. The null test is needed because style_index_ starts at 0, a valid style. Placeholders
  // that alternate between styles rebuild the formatter each time.
  if (format_ == nullptr || index != style_index_) {
    format_.reset(Common::CreateTimeFormat(index, kind_));
    style_index_ = index;
  }
  Common::String text;
  format_->Format(argument.Datetime(), text);
  out += text;
}

void TimeSpanSubformat::Format(Common::String& out, const Argument& argument, const Parts&) {
  std::uint64_t milliseconds = 0;
  switch (argument.GetTag()) {
    case Argument::kDouble:
      // The detour through a signed integer gives negative doubles a defined result: -1.5 becomes
      // -1 and then wraps.
      milliseconds = static_cast<std::uint64_t>(TruncateToInt64(argument.Double()));
      break;
    case Argument::kSigned:
      milliseconds = static_cast<std::uint64_t>(argument.Signed());
      break;
    case Argument::kUnsigned:
      milliseconds = argument.Unsigned();
      break;
    default:
      MV_SAFE_ASSERT_AT("false", kTimeSpanSource);
      return;
  }
  if (format_ == nullptr) format_.reset(CreateTimeSpanFormat());
  // Keeps the low 32 bits: 3661000 is one hour, one minute and one second, 4294967296 starts again
  // at 0, and -1 becomes 4294967295.
  out += format_->Format(static_cast<std::uint32_t>(milliseconds), false);
}

}  // namespace TextFormat
