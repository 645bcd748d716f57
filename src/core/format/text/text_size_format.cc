/*
 * Writes byte counts as a number with a unit text and reads such texts back. Formatting picks a
 * unit, then a digit count, and ends in Write; parsing reads the number first and then looks for a
 * unit name behind it. One unit index selects the factor, the text and the parse name alike. The
 * unit texts are shared by the whole process, while each object has its own number format.
 */
#include "core/format/text/text_size_format.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "core/diag/safe_assert.h"
#include "core/format/engine/size_units.h"
#include "core/format/text/text_number_format.h"

namespace TextFormat {
namespace {

constexpr const char* kSource = "text_format/size_format";
// The engine's factors and the arrays here use the same unit index, so the two counts must agree.
static_assert(SU_SIZE == FormatEngine::kSizeUnitCount);

// The unit texts by unit index, as the catalogue had them before main.
struct UnitTexts {
  const char16_t* text[SU_SIZE];
  UnitTexts() {
    // The order is the unit index: 0 is bytes and 4 is TB. Reordering would pair texts with the
    // wrong factors.
    static constexpr MessageId kIds[SU_SIZE] = {MSG_SIZE_UNIT_BYTES, MSG_SIZE_UNIT_KB,
                                                MSG_SIZE_UNIT_MB, MSG_SIZE_UNIT_GB,
                                                MSG_SIZE_UNIT_TB};
    for (std::int32_t u = 0; u < SU_SIZE; ++u) {
      const char16_t* message = GetMessageStringW(kIds[u]);
      // A missing message becomes an empty text, so later code can append it without a null check.
      text[u] = message != nullptr ? message : u"";
    }
  }
};

const UnitTexts& TheUnitTexts() {
  static const UnitTexts texts;
  return texts;
}
// Forces the texts to be read during static initialisation; a static object that needs them sooner
// gets them through the function.
[[maybe_unused]] const UnitTexts& kUnitTextsBeforeMain = TheUnitTexts();

bool UnitInRange(std::int32_t unit) {
  if (unit >= 0 && unit < SU_SIZE) return true;
  MV_SAFE_ASSERT_AT("unit < SU_SIZE", kSource);
  return false;
}

class SizeFormatImpl final : public SizeFormat {
 public:
  SizeFormatImpl() : number_(CreateNumberFormatIcu()) {
    // The names are made in lower case because Parse lowers its input before comparing.
    FormatEngine::MakeUnitParseNames(TheUnitTexts().text, FormatEngine::UnitNameCase::kLower,
                                     parse_names_);
  }

  double GetFactor(std::int32_t unit) override {
    // An invalid unit gets the neutral factor 1.0 after the failed check, so a product with it
    // keeps the number.
    return UnitInRange(unit) ? FormatEngine::SizeFactor(unit) : 1.0;
  }
  const char16_t* GetUnitText(std::int32_t unit) override {
    return UnitInRange(unit) ? TheUnitTexts().text[unit] : u"";
  }
  std::int32_t ChooseUnit(double value) override { return FormatEngine::AutomaticSizeUnit(value); }
  std::int32_t ChoosePrecision(double value) override { return FormatEngine::SizePrecision(value); }
  Common::String Format(double value) override { return FormatInUnit(ChooseUnit(value), value); }
  Common::String FormatInUnit(std::int32_t unit, double value) override {
    if (!UnitInRange(unit)) return Common::String();
    // The precision depends on the number as shown, so the value is divided before it is chosen.
    return Write(unit, ChoosePrecision(value / FormatEngine::SizeFactor(unit)), value);
  }
  Common::String FormatWithDigits(double value, std::int32_t digits) override {
    return FormatInUnitWithDigits(ChooseUnit(value), digits, value);
  }
  Common::String FormatInUnitWithDigits(std::int32_t unit, std::int32_t digits,
                                        double value) override {
    // Write indexes the unit texts without a check, so the range is tested first.
    if (!UnitInRange(unit)) return Common::String();
    return Write(unit, digits, value);
  }
  std::int32_t Parse(const Common::String& text, double& value) override;
  std::int32_t ParseInUnit(const Common::String& text, double& value, std::int32_t unit) override;

 private:
  Common::String Write(std::int32_t unit, std::int32_t digits, double value) {
    // Set on each call, because the number format still carries the digits of the previous one. No
    // blank is added between number and unit; one appears only if the unit text brings it.
    number_->SetMaximumFractionDigits(digits);
    return number_->Format(value / FormatEngine::SizeFactor(unit)) + TheUnitTexts().text[unit];
  }

  std::unique_ptr<NumberFormatIcu> number_;
  icu::UnicodeString parse_names_[SU_SIZE];
};

std::int32_t SizeFormatImpl::Parse(const Common::String& text, double& value) {
  double number = 0;
  const std::int32_t read = number_->Parse(text, number);
  if (read == 0) return 0;
  value = number;
  icu::UnicodeString lower(text.data(), static_cast<std::int32_t>(text.size()));
  lower.toLower(icu::Locale::getDefault());
  std::int32_t at = read;
  while (at < lower.length() && lower.charAt(at) == u' ') ++at;
  for (std::int32_t u = 0; u < SU_SIZE; ++u) {
    const icu::UnicodeString& name = parse_names_[u];
    // An empty name would match anywhere, so it is skipped. With a parse name "kb", "12 KB" reads
    // 2 units, skips the blank to 3 and answers 5.
    if (!name.isEmpty() && lower.compare(at, name.length(), name) == 0) {
      value = number * FormatEngine::SizeFactor(u);
      return at + name.length();
    }
  }
  // Without a known unit the plain number stands, and the blanks skipped behind it are not counted
  // as read.
  return read;
}

std::int32_t SizeFormatImpl::ParseInUnit(const Common::String& text, double& value,
                                         std::int32_t unit) {
  double number = 0;
  const std::int32_t read = number_->Parse(text, number);
  // A unit written in the text is ignored and not counted; the caller's unit decides. Without a
  // number `value` is untouched.
  if (read != 0) value = number * GetFactor(unit);
  return read;
}

}  // namespace

SizeFormat::~SizeFormat() = default;

SizeFormat* CreateSizeFormat() { return new SizeFormatImpl(); }

}  // namespace TextFormat
