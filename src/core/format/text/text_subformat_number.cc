// The "number" and "size" subformats.
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>

#include "core/diag/safe_assert.h"
#include "core/format/text/digits.h"
#include "core/format/text/text_subformats.h"

namespace TextFormat {
namespace {

constexpr const char* kNumberSource = "text_format/number_subformat";
constexpr const char* kSizeSource = "text_format/size_subformat";

// Relies on the order of the tags: double, signed and unsigned come before all the others.
bool IsNumber(const Argument& argument) { return argument.GetTag() <= Argument::kUnsigned; }

// The length is passed along because ICU's buffer need not end in a zero.
Common::String ToText(const icu::UnicodeString& text) {
  return Common::String(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

// An ICU pattern made for this one placeholder; a pattern ICU rejects gives
// the plain text after a failed check.
Common::String PatternText(const Argument& argument, const Common::String& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  auto* symbols = new icu::DecimalFormatSymbols(icu::Locale::getDefault(), status);
  const icu::UnicodeString source(pattern.data(), static_cast<std::int32_t>(pattern.size()));
  icu::DecimalFormat format(source, symbols, status);  // adopts the symbols
  const bool is_double = argument.GetTag() == Argument::kDouble;
  // Stays 0 for a double; both ways out below then read argument.Double() instead.
  const std::int64_t integer = argument.GetTag() == Argument::kSigned ? argument.Signed()
                               : is_double                            ? 0
                                           : static_cast<std::int64_t>(argument.Unsigned());
  // One test covers both the symbols and the format, since ICU functions do nothing once the
  // status holds a failure. The fallback ignores the pattern.
  if (U_FAILURE(status)) {
    MV_SAFE_ASSERT_AT("false", kNumberSource);
    return is_double ? PlainDoubleText(argument.Double()) : SignedText(integer, DecimalText);
  }
  icu::UnicodeString text;
  if (is_double) return ToText(format.format(argument.Double(), text));
  // The cast selects ICU's 64-bit integer overload, so large integers do not pass through a double
  // and lose digits.
  return ToText(format.format(static_cast<int64_t>(integer), text));
}

// Style "hex" or "simple": plain digits by `digits`; doubles are not hex.
bool PlainText(const Argument& argument, bool hex, Common::String& text) {
  Common::String (*digits)(std::uint64_t) = hex ? HexText : DecimalText;
  switch (argument.GetTag()) {
    case Argument::kDouble:
      // False leaves text untouched; the caller then fails the check and appends nothing.
      if (hex) return false;
      text = PlainDoubleText(argument.Double());
      return true;
    case Argument::kSigned:
      text = SignedText(argument.Signed(), digits);
      return true;
    default:
      text = digits(argument.Unsigned());
      return true;
  }
}

// Integers beyond 2^53 are rounded here, which is far below the roughly four significant digits
// that a size shows.
double ValueAsDouble(const Argument& argument) {
  switch (argument.GetTag()) {
    case Argument::kDouble:
      return argument.Double();
    case Argument::kSigned:
      return static_cast<double>(argument.Signed());
    default:
      return static_cast<double>(argument.Unsigned());
  }
}

}  // namespace

// Picks the Format overload by tag, so integers keep all their digits. Every tag other than double
// and signed is read as unsigned, so callers must have checked for a number first.
Common::String NumberText(NumberFormat& number, const Argument& argument) {
  switch (argument.GetTag()) {
    case Argument::kDouble:
      return number.Format(argument.Double());
    case Argument::kSigned:
      return number.Format(argument.Signed());
    default:
      return number.Format(argument.Unsigned());
  }
}

void NumberSubformat::Format(Common::String& out, const Argument& argument, const Parts& parts) {
  if (!IsNumber(argument)) {
    MV_SAFE_ASSERT_AT("false", kNumberSource);
    return;
  }
  const Common::String style = TrimmedBlanks(parts[kStylePart]);
  // The pattern is taken from the extra field as it stands; unlike the style, it is not trimmed.
  if (style == u"integer") {
    out += PatternText(argument, parts[kExtraPart]);
    return;
  }
  if (style == u"hex" || style == u"simple") {
    Common::String text;
    if (PlainText(argument, style == u"hex", text)) {
      out += text;
    } else {
      MV_SAFE_ASSERT_AT("false", kNumberSource);
    }
    return;
  }
  // Reached by an empty style and also by an unknown one, which fails no check here. The formatter
  // is made on this path alone, as the styles above do without it.
  if (number_ == nullptr) number_.reset(CreateNumberFormatIcu());
  out += NumberText(*number_, argument);
}

void SizeSubformat::Format(Common::String& out, const Argument& argument, const Parts& parts) {
  if (!IsNumber(argument)) {
    MV_SAFE_ASSERT_AT("false", kSizeSource);
    return;
  }
  const double value = ValueAsDouble(argument);
  if (size_ == nullptr) size_.reset(CreateSizeFormat());
  // The position in this table is the unit number given to FormatInUnit, so the order must stay
  // that of the units in the size formatter's header. These are style words for the format string,
  // not the catalogue's unit texts.
  static constexpr const char16_t* kUnits[SU_SIZE] = {u"bytes", u"KB", u"MB", u"GB", u"TB"};
  const Common::String style = TrimmedBlanks(parts[kStylePart]);
  if (style.empty()) {
    out += size_->Format(value);
    return;
  }
  for (std::int32_t unit = 0; unit < SU_SIZE; ++unit) {
    // The comparison is exact: "KB" selects unit 1 and shows 1536 as 1.5 units, while "kb" matches
    // nothing.
    if (style == kUnits[unit]) {
      out += size_->FormatInUnit(unit, value);
      return;
    }
  }
  // An unknown style fails the check, yet the value still appears, in the automatic unit.
  MV_SAFE_ASSERT_AT("false", kSizeSource);
  out += size_->Format(value);
}

}  // namespace TextFormat
