/*
 * Turns one text argument and a placeholder's style into the replacement text. Numeric fields go
 * through ReadUnsigned, whose all-ones answer for an empty text serves as "no limit" where the
 * field is a digit count. Sizes are scaled, printed by the C library and then cut, never rounded,
 * by CutFraction, which currency amounts share. Nothing is kept between calls, but the C library's
 * current locale decides the decimal point.
 */
#include "core/format/template/template_formatter.h"

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "core/format/engine/choice_reader.h"
#include "core/text/parse.h"
#include "core/text/utf.h"

namespace TemplateFormat {
namespace {

constexpr int kUnitCount = 5;
constexpr double kUnitFactor = 1024.0;

// A field read with ParseNumber: the number, what was read before the first
// bad unit, or all ones for an empty text.
std::uint64_t ReadUnsigned(const Common::String& text) {
  std::uint64_t value = ~std::uint64_t{0};
  ParseNumber(value, text.c_str(), 10);
  return value;
}

// Both the printed number and the decimal point are converted here, because CutFraction searches
// the one for the other.
Common::String FromNarrow(const Dialect& dialect, const char* text) {
  Common::String wide;
  if (!dialect.fixed_point) {
    Utf8ToUtf16(wide, text, kNoLimit);
    return wide;
  }
  for (; *text != '\0'; ++text)
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
  return wide;
}

// Keeps at most `digits` units behind the C library's decimal point; with
// no digits, the integer part alone.
Common::String CutFraction(const Dialect& dialect, const Common::String& text,
                           std::uint64_t digits) {
  const Common::String point = FromNarrow(dialect, std::localeconv()->decimal_point);
  std::size_t keep = text.size();
  if (point.empty()) {
    if (digits != 0 && digits < text.size()) keep = static_cast<std::size_t>(digits) + 1;
  } else if (const std::size_t at = text.find(point); at != Common::String::npos) {
    // With "1.234567" and 2 digits the point is at 1 and 2 is below 7, so 4 units stay: "1.23".
    // Comparing before adding keeps an all-ones count from wrapping to 0.
    if (digits == 0) {
      keep = at;
    } else if (digits < text.size() - at) {
      keep = at + static_cast<std::size_t>(digits) + 1;
    }
  }
  return text.substr(0, keep);
}

Common::String NumberText(const Dialect& dialect, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), dialect.fixed_point ? "%f" : "%.16g", value);
  return FromNarrow(dialect, buffer);
}

}  // namespace

bool IndexMatches(const Common::String& field, std::int32_t index) {
  std::uint64_t value = 0;
  // Only the low halves are compared, so a field read as 4294967296 matches index 0.
  return ParseNumber(value, field.c_str(), 10) &&
         static_cast<std::uint32_t>(value) == static_cast<std::uint32_t>(index);
}

Common::String SimpleText(const Dialect&, const Common::String& argument, const Common::String&) {
  return argument;
}

Common::String ChoiceText(const Dialect& dialect, const Common::String& argument,
                          const Common::String& style) {
  Common::String result;
  // An empty argument reads as all ones, so no bound is greater than it.
  const std::uint64_t value = ReadUnsigned(argument);
  FormatEngine::ReadChoices(style, [&](const Common::String& limit, const Common::String& relation,
                                       const Common::String& text) {
    const std::uint64_t bound = ReadUnsigned(limit);
    const int order = value > bound ? 1 : value < bound ? -1 : 0;
    if (!FormatEngine::RelationMatches(relation, order,
                                       [&] { MV_SAFE_ASSERT_AT("false", dialect.source); })) {
      return false;
    }
    result += text;
    return !text.empty();  // a case matching with an empty text does not end the choice
  });
  return result;
}

Common::String BytesizeText(const Dialect& dialect, const Common::String& argument,
                            const Common::String& style) {
  // An empty argument is no size at all; an empty style keeps every digit.
  double value = argument.empty() ? 0.0 : static_cast<double>(ReadUnsigned(argument));
  const std::uint64_t digits = ReadUnsigned(style);
  int unit = 0;
  // 1536 is divided once and gives 1.5 in unit 1. The largest 64-bit number ends as 16 in unit 6,
  // past the table, so the unit is checked before unit_messages is read.
  for (; value >= kUnitFactor; ++unit) value /= kUnitFactor;
  Common::String unit_text;
  if (unit >= kUnitCount) {
    MV_SAFE_ASSERT_AT("measureID < 5", dialect.source);
  } else if (const char16_t* text = GetMessageStringW(dialect.unit_messages[unit])) {
    unit_text = text;
  }
  Common::String number = CutFraction(dialect, NumberText(dialect, value), digits);
  if (unit == 0) number = number.substr(0, number.find(u'.'));  // bytes are whole numbers
  return number + u" " + unit_text;
}

Common::String CurrencyText(const Dialect& dialect, const Common::String& argument,
                            const Common::String& style) {
  const std::uint64_t digits = ReadUnsigned(style);
  // CutFraction would drop the whole fraction for 0 digits, so that style is answered here with
  // the argument unchanged. Where the point is ".", "12.345" with style 2 gives "12.34".
  return digits == 0 ? argument : CutFraction(dialect, argument, digits);
}

}  // namespace TemplateFormat
