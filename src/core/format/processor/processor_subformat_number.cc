// The "number", "size", "date"/"time"/"date_time" and "time_span" subformats.
#include <cmath>

#include "core/diag/safe_assert.h"
#include "core/format/engine/span_and_style.h"
#include "core/format/processor/processor_subformats.h"

namespace Processor {
namespace {

constexpr const char* kSource = "processor/format/form_msi";

// The words are case-sensitive: "kb" or an empty style falls through to the automatic unit.
std::int32_t SizeUnitOfStyle(const String& style) {
  if (IsWord(style, u"bytes")) return kSizeUnitBytes;
  if (IsWord(style, u"KB")) return kSizeUnitKB;
  if (IsWord(style, u"MB")) return kSizeUnitMB;
  if (IsWord(style, u"GB")) return kSizeUnitGB;
  if (IsWord(style, u"TB")) return kSizeUnitTB;
  return kSizeUnitAuto;
}

// The date style words of this family, compared exactly (no trimming).
constexpr FormatEngine::DateStyleWord kDateStyleWords[] = {
    {u"full", 3}, {u"medium", 1}, {u"long", 2}};
// Index 0 is the short style, used for any style text that is not in the table.
constexpr int kDefaultDateStyle = 0;

// A double's 64-bit truncation; values outside the range count as 0.
std::int64_t TruncateToInt64(double value) {
  // Written as a negation so that NaN, for which both comparisons are false, also gives 0. The
  // bounds lie just inside the 64-bit range of about 9.22e18.
  if (!(value > -9.2e18 && value < 9.2e18)) return 0;
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::int32_t SubformatNumber::Format(const Variant& argument, String& out,
                                     const Segments& segments) {
  const String& style = segments[SEGMENT_STYLE];
  // Holds a format made for this call only, while `format` points at either this one or the kept
  // locale format. It must live until the text has been written.
  std::unique_ptr<NumberFormat> own;
  const NumberFormat* format = nullptr;
  if (IsWord(style, u"integer")) {
    // The pattern comes from the placeholder and may differ each time, so this format is not kept.
    own.reset(CreateNumberFormatFromPattern(segments[SEGMENT_EXTRA]));
  } else if (IsWord(style, u"hex")) {
    own.reset(CreateNumberFormat(1));
  } else if (IsWord(style, u"simple")) {
    own.reset(CreateNumberFormat(2));
  } else {
    // The locale's format is the same for every placeholder: made once (ICU's
    // number formats are costly to make).
    if (locale_format_ == nullptr) locale_format_.reset(CreateNumberFormat(0));
    format = locale_format_.get();
  }
  if (format == nullptr) format = own.get();
  String text;
  format->Format(text, argument, 0);
  if (!text.isEmpty()) out.append(text);
  return out.length();
}

// The unit texts are fixed when the subformat is made, as with a size formatter
// made here; the formatter itself, with its ICU formats, waits for a size.
SubformatSize::SubformatSize() { SizeUnitText(kSizeUnitBytes); }

std::int32_t SubformatSize::Format(const Variant& argument, String& out, const Segments& segments) {
  const double bytes = argument.AsDouble();
  if (size_ == nullptr) size_.reset(CreateSizeFormat());
  // The size formatter clears its target before writing. Passing `out` directly would erase the
  // message text already gathered there.
  String text;
  size_->Format(text, SizeUnitOfStyle(segments[SEGMENT_STYLE]), -1, bytes);
  out.append(text);
  return out.length();
}

std::int32_t SubformatDate::Format(const Variant& argument, String& out, const Segments& segments) {
  const String& style = segments[SEGMENT_STYLE];
  // The buffer of an ICU string need not end in a null character, so the length goes along with
  // it.
  const std::int32_t index = FormatEngine::DateStyleIndex(
      style.getBuffer(), static_cast<std::size_t>(style.length()), kDateStyleWords,
      std::size(kDateStyleWords), kDefaultDateStyle, nullptr);
  // One format is kept, for the style used last. A run of placeholders in the same style shares
  // it, and a change of style drops it so that the next step makes a new one.
  if (index != style_index_) {
    format_.reset();
    style_index_ = index;
  }
  if (format_ == nullptr) format_.reset(new DateFormatICU(kind_, style_index_));
  double time = 0;
  switch (argument.GetType()) {
    case Variant::TDate:
    case Variant::TDouble:
      time = argument.DoubleValue();
      break;
    case Variant::TLong:
      // 32-bit integers are taken as seconds and scaled to milliseconds, while doubles and 64-bit
      // integers pass unscaled. The factor is a double, so 1700000000 becomes 1.7e12 without
      // integer overflow.
      time = argument.LongValue() * 1000.0;
      break;
    case Variant::TULong:
      time = argument.ULongValue() * 1000.0;
      break;
    case Variant::TLong64:
      time = static_cast<double>(argument.Long64Value());
      break;
    case Variant::TULong64:
      time = static_cast<double>(argument.ULong64Value());
      break;
    // A string is passed on as it stands, without being read as a date.
    case Variant::TString:
      out.append(argument.StringValue());
      return out.length();
    default:
      MV_SAFE_ASSERT_AT("false", kSource);
      out.append(u"<invalid date>");
      return out.length();
  }
  String text;
  format_->Format(text, &time);
  if (!text.isEmpty()) out.append(text);
  return out.length();
}

SubformatTimeSpan::SubformatTimeSpan() : format_(CreateTimeSpanFormat()) {}

std::int32_t SubformatTimeSpan::Format(const Variant& argument, String& out, const Segments&) {
  std::uint64_t milliseconds = 0;
  switch (argument.GetType()) {
    case Variant::TDouble:
      // The fraction is dropped: 3661000.7 becomes 3661000 milliseconds, shown as 01:01:01. NaN
      // and values beyond the 64-bit bounds become 0.
      milliseconds = static_cast<std::uint64_t>(TruncateToInt64(argument.DoubleValue()));
      break;
    case Variant::TLong:
    case Variant::TULong:
      milliseconds = argument.ULongValue();
      break;
    case Variant::TLong64:
    case Variant::TULong64:
      milliseconds = argument.ULong64Value();
      break;
    default:
      MV_SAFE_ASSERT_AT("false", kSource);
      out.append(u"<invalid time span>");
      return out.length();
  }
  String text;
  // The format takes 32 bits, so spans count modulo 2^32 milliseconds, about 49.7 days.
  format_->Format(text, static_cast<std::uint32_t>(milliseconds), false);
  if (!text.isEmpty()) out.append(text);
  return out.length();
}

}  // namespace Processor
