/*
 * Converts variant numbers to text and text back to doubles, either with plain digits in a fixed
 * radix or through ICU in the style of the locale. The two classes are built in opposite
 * directions: NumberFormatHEX writes into a buffer and makes its string from that, while
 * NumberFormatICU makes the string and copies it into the buffer. NumberFormatICU hands 64-bit
 * integers to a radix 10 NumberFormatHEX. It may also hold no ICU format at all, so its methods
 * test for that before use.
 */
#include "core/format/processor/processor_number_format.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>

#include <algorithm>

#include "core/diag/safe_assert.h"

namespace Processor {
namespace {

constexpr char16_t kDigits[] = u"0123456789ABCDEF";
// Room for the longest 64-bit value, 20 decimal digits, plus padding; Format can't pad beyond this
// size.
constexpr std::int32_t kFormatBuffer = 33;

// The value of a digit character in radixes up to 36, or 36 for none.
int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  // No radix used here exceeds 36, so Parse stops at such a character.
  return 36;
}

}  // namespace

NumberFormat::~NumberFormat() = default;

std::int32_t ExtractToBuffer(const icu::UnicodeString& text, char16_t* buffer,
                             std::int32_t capacity) {
  const std::int32_t length = text.length();
  // A text of 5 units fills a capacity of 5 without a NUL, gets one at capacity 6, and at capacity
  // 4 leaves the buffer untouched. The answer is 5 each time, so a null buffer can be used to
  // measure.
  if (length <= capacity && buffer != nullptr) {
    text.extract(0, length, buffer);
    if (length < capacity) buffer[length] = u'\0';
  }
  return length;
}

std::int32_t NumberFormatHEX::FormatToBuffer(char16_t* buffer, std::int32_t capacity,
                                             const Variant& value, std::int32_t min_digits) const {
  std::uint64_t n = 0;
  switch (value.GetType()) {
    case Variant::TLong:
    case Variant::TULong:
      n = value.ULongValue();
      break;
    case Variant::TLong64:
    case Variant::TULong64:
      n = value.ULong64Value();
      break;
    default:
      MV_SAFE_ASSERT_AT("false", "processor/format/form_hex");
      return 0;
  }
  if (capacity <= 0) return 0;
  // Backwards from the end of the buffer, then moved to its start.
  std::int32_t at = capacity;
  // The body runs before the test so that 0 still yields one digit. For 255 in radix 16 with
  // min_digits 4 and capacity 33, "FF" lands at 31 and 32, zeros fill 29 and 30, and the four
  // units move to the start as "00FF".
  do {
    buffer[--at] = kDigits[n % static_cast<std::uint64_t>(radix_)];
    n /= static_cast<std::uint64_t>(radix_);
  } while (n != 0 && at > 0);
  while (capacity - at < min_digits && at > 0) buffer[--at] = u'0';
  const std::int32_t count = capacity - at;
  std::copy(buffer + at, buffer + capacity, buffer);
  return count;
}

std::int32_t NumberFormatHEX::Format(String& out, const Variant& value,
                                     std::int32_t min_digits) const {
  char16_t buffer[kFormatBuffer];
  const std::int32_t count = FormatToBuffer(buffer, kFormatBuffer, value, min_digits);
  // Replaces the old text; a value that is not an integer leaves `out` empty.
  out.setTo(buffer, count);
  return count;
}

double NumberFormatHEX::Parse(const icu::UnicodeString& text, std::int32_t* consumed) const {
  const std::int32_t length = text.length();
  std::int32_t i = 0;
  bool negative = false;
  if (length > 0 && (text.charAt(0) == u'+' || text.charAt(0) == u'-')) {
    negative = text.charAt(0) == u'-';
    i = 1;
  }
  std::uint64_t radix = static_cast<std::uint64_t>(radix_);
  std::uint64_t accumulator = 0;
  bool any_digit = false;
  bool leading_zero = false;
  bool x_taken = false;
  for (; i < length; ++i) {
    const char16_t c = text.charAt(i);
    // An x counts only if the first digit was 0, and only once. "0x1F" switches to radix 16 after
    // the 0 and gives 31 with 4 units consumed; "10x" stops at the x with 2 consumed.
    if ((c == u'x' || c == u'X') && leading_zero && !x_taken) {
      x_taken = true;
      radix = 16;
      continue;
    }
    const int digit = DigitValue(c);
    if (static_cast<std::uint64_t>(digit) >= radix) break;
    if (!any_digit) leading_zero = c == u'0';
    any_digit = true;
    accumulator = accumulator * radix + static_cast<std::uint64_t>(digit);
  }
  if (consumed != nullptr) *consumed = i;
  // A double holds integers exactly only up to 2^53; larger values are rounded.
  const double magnitude = static_cast<double>(accumulator);
  return negative ? -magnitude : magnitude;
}

NumberFormatICU::NumberFormatICU(icu::NumberFormat* adopted) : format_(adopted) {}

NumberFormatICU::~NumberFormatICU() = default;

std::int32_t NumberFormatICU::Format(String& out, const Variant& value,
                                     std::int32_t min_digits) const {
  // ICU's format calls append, so the old text must go first.
  out.remove();
  switch (value.GetType()) {
    case Variant::TLong64:
    case Variant::TULong64:
      // This path alone uses min_digits. In an English locale 1234567 stays "1234567" here, but
      // becomes "1,234,567" as a 32-bit integer.
      return NumberFormatHEX(10).Format(out, value, min_digits);
    case Variant::TDouble:
      if (format_ != nullptr) format_->format(value.DoubleValue(), out);
      break;
    case Variant::TLong:
      if (format_ != nullptr) format_->format(value.LongValue(), out);
      break;
    case Variant::TULong:
      // Widening to a signed 64-bit value keeps numbers above 2147483647 positive.
      if (format_ != nullptr) format_->format(static_cast<std::int64_t>(value.ULongValue()), out);
      break;
    case Variant::TDate:
    case Variant::TString:
      break;  // ICU's number format takes neither
    default:
      MV_SAFE_ASSERT_AT("false", "processor/format/variant_icu");
      break;
  }
  // A bogus string is ICU's sign of failure; remove turns it into a valid empty one.
  if (out.isBogus()) out.remove();
  return out.length();
}

double NumberFormatICU::Parse(const icu::UnicodeString& text, std::int32_t* consumed) const {
  if (consumed != nullptr) *consumed = 0;
  if (format_ == nullptr) return 0;
  icu::Formattable result;
  icu::ParsePosition position(0);
  format_->parse(text, result, position);
  if (consumed != nullptr) *consumed = position.getIndex();
  // ICU leaves the position at the start when it can't read a number. The result is 0 then as
  // well, so only `consumed` tells this from a real "0".
  if (position.getIndex() == 0) return 0;
  switch (result.getType()) {
    case icu::Formattable::kLong:
      return result.getLong();
    case icu::Formattable::kInt64:
      return static_cast<double>(result.getInt64());
    case icu::Formattable::kDouble:
      return result.getDouble();
    default:
      MV_SAFE_ASSERT_AT("false", "processor/format/form_icu");
      return 0;
  }
}

void NumberFormatICU::SetMaximumFractionDigits(std::int32_t count) {
  if (format_ != nullptr) format_->setMaximumFractionDigits(count);
}

std::int32_t NumberFormatICU::FormatToBuffer(char16_t* buffer, std::int32_t capacity,
                                             const Variant& value, std::int32_t min_digits) const {
  String text;
  Format(text, value, min_digits);
  return ExtractToBuffer(text, buffer, capacity);
}

NumberFormat* CreateNumberFormat(std::int32_t kind) {
  if (kind == 0) {
    UErrorCode status = U_ZERO_ERROR;
    icu::NumberFormat* format =
        icu::NumberFormat::createInstance(icu::Locale::getDefault(), status);
    if (U_FAILURE(status)) {
      delete format;
      // The caller gets an object even when ICU fails. Without a format it gives empty text for
      // doubles and 32-bit integers, while 64-bit integers still work.
      format = nullptr;
    }
    return new NumberFormatICU(format);
  }
  return new NumberFormatHEX(kind == 1 ? 16 : 10);
}

NumberFormat* CreateNumberFormatFromPattern(const icu::UnicodeString& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  auto* symbols = new icu::DecimalFormatSymbols(icu::Locale::getDefault(), status);
  // DecimalFormat adopts the symbols and NumberFormatICU adopts the format, so neither is deleted
  // here.
  return new NumberFormatICU(new icu::DecimalFormat(pattern, symbols, status));
}

}  // namespace Processor
