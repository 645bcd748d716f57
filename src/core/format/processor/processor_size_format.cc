/*
 * Writes a byte count as text by dividing it by the unit's factor, letting a number format write
 * the quotient and appending the unit text. Parsing goes the other way: it upper-cases the input,
 * reads a number, looks for a unit name after it and multiplies. Both directions draw on one table
 * of unit texts, filled at its first use and indexed by unit number. The number formats sit behind
 * once flags in mutable members, so the const methods can create them on demand.
 */
#include "core/format/processor/processor_size_format.h"

#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/format/engine/size_units.h"
#include "core/format/processor/processor_number_format.h"

namespace Processor {
namespace {

using FormatEngine::kSizeUnitCount;
using FormatEngine::SizeFactor;

struct UnitTexts {
  const char16_t* text[kSizeUnitCount];
};

// The order of the entries must follow units 0 to 4, because callers index the table with the
// unit. The local static is filled once, even when threads race for the first call.
const UnitTexts& TheUnitTexts() {
  static const UnitTexts texts{
      {GetMessageStringW(MSG_SIZE_UNIT_BYTES), GetMessageStringW(MSG_SIZE_UNIT_KB),
       GetMessageStringW(MSG_SIZE_UNIT_MB), GetMessageStringW(MSG_SIZE_UNIT_GB),
       GetMessageStringW(MSG_SIZE_UNIT_TB)}};
  return texts;
}

class SizeFormatImpl final : public SizeFormat {
 public:
  SizeFormatImpl();
  std::int32_t Format(String& out, std::int32_t unit, std::int32_t precision,
                      double byte_count) const override;
  double Parse(const icu::UnicodeString& text, std::int32_t* consumed,
               std::int32_t unit) const override;
  std::int32_t ChooseUnit(std::int32_t min_unit, double byte_count) const override;
  std::int32_t ChoosePrecision(std::int32_t unit, std::int32_t max_precision,
                               double byte_count) const override;
  std::int32_t FormatToBuffer(char16_t* buffer, std::int32_t capacity, std::int32_t unit,
                              std::int32_t precision, double byte_count) const override;

 private:
  // ICU's number formats are costly to make and a message needs one of them at
  // most: each is made at its first use (once, also when threads share the
  // formatter) and kept.
  const NumberFormat& ParseFormat() const;
  const NumberFormat& DisplayFormat(std::int32_t precision) const;

  mutable std::once_flag parse_once_;
  mutable std::unique_ptr<NumberFormat> parse_format_;
  // There is one format for each precision because the digit limit is set on the format itself. A
  // single shared one would have to be changed while other threads use it.
  mutable std::once_flag display_once_[DISK_SIZE_FORMAT_COUNT];
  mutable std::unique_ptr<NumberFormat> display_[DISK_SIZE_FORMAT_COUNT];
  icu::UnicodeString parse_names_[kSizeUnitCount];
};

SizeFormatImpl::SizeFormatImpl() {
  FormatEngine::MakeUnitParseNames(TheUnitTexts().text, FormatEngine::UnitNameCase::kUpper,
                                   parse_names_);
}

const NumberFormat& SizeFormatImpl::ParseFormat() const {
  std::call_once(parse_once_, [this] { parse_format_.reset(CreateNumberFormat(0)); });
  return *parse_format_;
}

// The precision indexes both arrays unchecked, so it must already lie in 0 to 3; Format tests it
// before calling.
const NumberFormat& SizeFormatImpl::DisplayFormat(std::int32_t precision) const {
  std::call_once(display_once_[precision], [this, precision] {
    display_[precision].reset(CreateNumberFormat(0));
    display_[precision]->SetMaximumFractionDigits(precision);
  });
  return *display_[precision];
}

// The minimum wins over a smaller automatic unit: with min_unit 2 and a count that would be shown
// in KB (1), the answer is 2.
std::int32_t SizeFormatImpl::ChooseUnit(std::int32_t min_unit, double byte_count) const {
  return std::max(min_unit, static_cast<std::int32_t>(FormatEngine::AutomaticSizeUnit(byte_count)));
}

std::int32_t SizeFormatImpl::ChoosePrecision(std::int32_t unit, std::int32_t max_precision,
                                             double byte_count) const {
  // The automatic unit is 5, the same number as DSU__SIZE, so it must be replaced before the range
  // test or it would be rejected.
  if (unit == kSizeUnitAuto) unit = FormatEngine::AutomaticSizeUnit(byte_count);
  if (unit < 0 || unit >= DSU__SIZE) return 0;
  const auto p =
      static_cast<std::uint32_t>(FormatEngine::SizePrecision(byte_count / SizeFactor(unit)));
  // The comparison is unsigned, so a max_precision of -1 becomes 4294967295 and sets no limit.
  return static_cast<std::int32_t>(std::min(p, static_cast<std::uint32_t>(max_precision)));
}

std::int32_t SizeFormatImpl::Format(String& out, std::int32_t unit, std::int32_t precision,
                                    double byte_count) const {
  // Clearing first makes the returned length that of the new text alone, and leaves an empty text
  // when the unit is rejected.
  out.remove();
  if (unit == kSizeUnitAuto) unit = FormatEngine::AutomaticSizeUnit(byte_count);
  if (unit < 0 || unit >= DSU__SIZE) {
    MV_SAFE_ASSERT_AT("tmpDsu < DSU__SIZE", "processor/format/form_szi");
    return 0;
  }
  if (precision == -1) precision = ChoosePrecision(unit, 1000, byte_count);
  // The unsigned cast lets one comparison reject negative values too: -2 becomes 4294967294. A
  // rejected precision leaves out the number, and the unit text still follows.
  if (static_cast<std::uint32_t>(precision) < static_cast<std::uint32_t>(DISK_SIZE_FORMAT_COUNT)) {
    DisplayFormat(precision).Format(out, Variant(byte_count / SizeFactor(unit)), 0);
  } else {
    MV_SAFE_ASSERT_AT("tmpIndex < DISK_SIZE_FORMAT_COUNT", "processor/format/form_szi");
  }
  if (const char16_t* text = TheUnitTexts().text[unit]) out.append(text);
  return out.length();
}

double SizeFormatImpl::Parse(const icu::UnicodeString& text, std::int32_t* consumed,
                             std::int32_t unit) const {
  icu::UnicodeString upper(text);
  upper.toUpper(icu::Locale::getDefault());
  std::int32_t n = 0;
  const double value = ParseFormat().Parse(upper, &n);
  if (consumed != nullptr) *consumed = n;
  // A zero needs no scaling, so the unit name is not looked at and `consumed` stays where the
  // number ended.
  if (value == 0) return 0;
  while (n < upper.length() && upper.charAt(n) == u' ') ++n;
  // The largest unit is tried first and the first name that begins the rest wins, which decides
  // between names where one starts another. "10 kb" becomes "10 KB": the number ends at 2, the
  // space moves n to 3, KB matches, `consumed` is 5 and the result is 10 * 1024.
  for (int u = kSizeUnitCount - 1; u >= 0; --u) {
    const icu::UnicodeString& name = parse_names_[u];
    if (!name.isEmpty() && upper.compare(n, name.length(), name) == 0) {
      if (consumed != nullptr) *consumed = n + name.length();
      return value * SizeFactor(u);
    }
  }
  // Without a unit name, the spaces skipped after the number still count as consumed.
  if (consumed != nullptr) *consumed = n;
  if (unit < 0 || unit >= DSU__SIZE) return 0;
  return value * SizeFactor(unit);
}

std::int32_t SizeFormatImpl::FormatToBuffer(char16_t* buffer, std::int32_t capacity,
                                            std::int32_t unit, std::int32_t precision,
                                            double byte_count) const {
  String text;
  Format(text, unit, precision, byte_count);
  return ExtractToBuffer(text, buffer, capacity);
}

}  // namespace

SizeFormat::~SizeFormat() = default;

// The caller owns the new formatter.
SizeFormat* CreateSizeFormat() { return new SizeFormatImpl(); }

// The range test also turns away the automatic unit 5. A call with a valid unit fills the table as
// a side effect, which the size subformat's constructor relies on.
const char16_t* SizeUnitText(std::int32_t unit) {
  return unit >= 0 && unit < DSU__SIZE ? TheUnitTexts().text[unit] : nullptr;
}

}  // namespace Processor
