// Number formatters of the processor library: NumberFormatHEX writes and
// reads integers in a fixed radix (16 or 10) with plain digits;
// NumberFormatICU uses ICU's number format of the default locale (grouping,
// decimal sign). The "number" subformat, the variant conversions, the choice
// limits and the size formatter use them.
//
//   std::unique_ptr<Processor::NumberFormat> hex(Processor::CreateNumberFormat(1));
//   Processor::String out;
//   hex->Format(out, Processor::Variant(255u), 4);   // "00FF"
#pragma once

#include <cstdint>
#include <memory>

#include "core/processor/processor_string.h"
#include "core/processor/variant.h"

U_NAMESPACE_BEGIN
class NumberFormat;
U_NAMESPACE_END

namespace Processor {

class NumberFormat {
 public:
  // Sets `out` to the text of `value`; answers its length (0: nothing formatted).
  virtual std::int32_t Format(String& out, const Variant& value, std::int32_t min_digits) const = 0;
  // The number at the start of `text`; `consumed` (may be null) gets the units read.
  virtual double Parse(const icu::UnicodeString& text, std::int32_t* consumed) const = 0;
  virtual void SetMaximumFractionDigits(std::int32_t count) = 0;
  virtual ~NumberFormat();
  virtual std::int32_t FormatToBuffer(char16_t* buffer, std::int32_t capacity, const Variant& value,
                                      std::int32_t min_digits) const = 0;
};

// Integers only, unsigned, upper-case digits without prefix. Parsing takes an
// optional sign, digits of the radix, and "0x" switching to radix 16.
class NumberFormatHEX final : public NumberFormat {
 public:
  explicit NumberFormatHEX(std::int32_t radix) : radix_(radix) {}
  std::int32_t Format(String& out, const Variant& value, std::int32_t min_digits) const override;
  double Parse(const icu::UnicodeString& text, std::int32_t* consumed) const override;
  void SetMaximumFractionDigits(std::int32_t) override {}
  // Writes no terminator; a buffer too small keeps the least significant digits.
  std::int32_t FormatToBuffer(char16_t* buffer, std::int32_t capacity, const Variant& value,
                              std::int32_t min_digits) const override;

 private:
  std::int32_t radix_;
};

// 64-bit integers keep plain exact digits; 32-bit integers and doubles go
// through ICU. Dates and strings give nothing.
class NumberFormatICU final : public NumberFormat {
 public:
  explicit NumberFormatICU(icu::NumberFormat* adopted);
  ~NumberFormatICU() override;
  std::int32_t Format(String& out, const Variant& value, std::int32_t min_digits) const override;
  double Parse(const icu::UnicodeString& text, std::int32_t* consumed) const override;
  void SetMaximumFractionDigits(std::int32_t count) override;
  std::int32_t FormatToBuffer(char16_t* buffer, std::int32_t capacity, const Variant& value,
                              std::int32_t min_digits) const override;

 private:
  std::unique_ptr<icu::NumberFormat> format_;
};

// Kind 0: ICU's format of the default locale; 1: radix 16; any other: radix 10.
NumberFormat* CreateNumberFormat(std::int32_t kind);
// ICU's DecimalFormat of the pattern with the default locale's symbols.
NumberFormat* CreateNumberFormatFromPattern(const icu::UnicodeString& pattern);

// Copies `text` as ICU's extract does: all units, and a NUL when there is
// room, when it fits; nothing otherwise. Answers the text's length.
std::int32_t ExtractToBuffer(const icu::UnicodeString& text, char16_t* buffer,
                             std::int32_t capacity);

}  // namespace Processor
