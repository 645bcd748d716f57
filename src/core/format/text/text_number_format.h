// TextFormat::NumberFormatIcu: ICU's number format of the default locale
// behind the TextFormat number interface ("1,234,567.891" in English, at most
// three fraction digits unless set otherwise). The "number" and "size"
// subformats and the default subformat write numbers with it.
//
//   std::unique_ptr<TextFormat::NumberFormat> number(TextFormat::CreateNumberFormatIcu());
//   Common::String text = number->Format(1234.5);   // "1,234.5"
#pragma once

#include <unicode/uversion.h>

#include <cstdint>
#include <memory>

#include "core/text/common_string.h"

U_NAMESPACE_BEGIN
class NumberFormat;
U_NAMESPACE_END

namespace TextFormat {

class NumberFormat {
 public:
  virtual ~NumberFormat();
  virtual Common::String Format(double value) = 0;
  virtual Common::String Format(std::int64_t value) = 0;
  virtual Common::String Format(std::uint64_t value) = 0;
  // The number at the start of `text` into `value`; answers the units read
  // (0: no number, `value` untouched).
  virtual std::int32_t Parse(const Common::String& text, double& value) = 0;
  virtual void SetMaximumFractionDigits(std::int32_t count) = 0;
};

// Without an ICU object (ICU made none) every text is empty.
class NumberFormatIcu final : public NumberFormat {
 public:
  explicit NumberFormatIcu(icu::NumberFormat* adopted);
  ~NumberFormatIcu() override;
  Common::String Format(double value) override;
  Common::String Format(std::int64_t value) override;
  // Values from 2^63 on are a failed check and give their plain digits.
  Common::String Format(std::uint64_t value) override;
  std::int32_t Parse(const Common::String& text, double& value) override;
  void SetMaximumFractionDigits(std::int32_t count) override;

 private:
  std::unique_ptr<icu::NumberFormat> format_;
};

// ICU's number format for the default locale; the caller owns it.
NumberFormatIcu* CreateNumberFormatIcu();

}  // namespace TextFormat
