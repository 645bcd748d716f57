/*
 * Wraps one ICU number format, which the object owns and which may be null if ICU could not make
 * it. Formatting goes through ToText to leave ICU's string type, and Parse reports how far it read
 * so that a caller can go on behind the number.
 */
#include "core/format/text/text_number_format.h"

#include <unicode/numfmt.h>

#include "core/diag/safe_assert.h"
#include "core/format/text/digits.h"

namespace TextFormat {
namespace {

constexpr const char* kSource = "text_format/number_format_icu";

Common::String ToText(const icu::UnicodeString& text) {
  if (text.isBogus()) return Common::String();
  // The length is passed along because ICU's buffer need not end in a NUL; a bogus string has no
  // buffer and is handled above.
  return Common::String(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

}  // namespace

NumberFormat::~NumberFormat() = default;

NumberFormatIcu::NumberFormatIcu(icu::NumberFormat* adopted) : format_(adopted) {}
NumberFormatIcu::~NumberFormatIcu() = default;

Common::String NumberFormatIcu::Format(double value) {
  if (format_ == nullptr) return Common::String();
  icu::UnicodeString text;
  return ToText(format_->format(value, text));
}

Common::String NumberFormatIcu::Format(std::int64_t value) {
  if (format_ == nullptr) return Common::String();
  icu::UnicodeString text;
  return ToText(format_->format(static_cast<int64_t>(value), text));
}

Common::String NumberFormatIcu::Format(std::uint64_t value) {
  // The signed overload takes all values it can hold. From 2^63 on the cast would turn negative,
  // so DecimalText writes the digits without grouping.
  if (value < (std::uint64_t{1} << 63)) return Format(static_cast<std::int64_t>(value));
  MV_SAFE_ASSERT_AT("false", kSource);
  return DecimalText(value);
}

std::int32_t NumberFormatIcu::Parse(const Common::String& text, double& value) {
  if (format_ == nullptr) return 0;
  // Borrows the caller's units without copying; false says that they need not end in a NUL. The
  // alias must not outlive `text`.
  const icu::UnicodeString source(false, text.data(), static_cast<std::int32_t>(text.size()));
  icu::Formattable result;
  icu::ParsePosition position(0);
  format_->parse(source, result, position);
  // ICU leaves the position at 0 when no number starts the text.
  if (position.getIndex() == 0) return 0;
  switch (result.getType()) {
    case icu::Formattable::kLong:
      value = result.getLong();
      break;
    case icu::Formattable::kInt64:
      value = static_cast<double>(result.getInt64());
      break;
    case icu::Formattable::kDouble:
      value = result.getDouble();
      break;
    default:
      MV_SAFE_ASSERT_AT("false", kSource);
      break;
  }
  return position.getIndex();
}

// The limit stays set for later Format calls on this object.
void NumberFormatIcu::SetMaximumFractionDigits(std::int32_t count) {
  if (format_ != nullptr) format_->setMaximumFractionDigits(count);
}

NumberFormatIcu* CreateNumberFormatIcu() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(
      icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
  if (U_FAILURE(status)) {
    MV_SAFE_ASSERT_AT("U_SUCCESS(status)", kSource);
    format.reset();
  } else if (format == nullptr) {
    MV_SAFE_ASSERT_AT("IcuNumberFormat.get()", kSource);
  }
  // Even after a failure an object is returned, holding null, so callers need no null check of
  // their own.
  return new NumberFormatIcu(format.release());
}

}  // namespace TextFormat
