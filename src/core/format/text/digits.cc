/*
 * Writes numbers as UTF-16 text and reads signed fields back. SignedText adds only the sign and
 * leaves the digits to the function passed in, so one routine serves both bases.
 */
#include "core/format/text/digits.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/format/engine/pattern_engine.h"
#include "core/text/fixed_number.h"
#include "core/text/parse.h"

namespace TextFormat {

Common::String DecimalText(std::uint64_t value) {
  char16_t buffer[24];
  FormatDecimalQword(buffer, value, kFormatNul);
  return Common::String(buffer);
}

Common::String HexText(std::uint64_t value) {
  char16_t buffer[24];
  FormatHexQword(buffer, value, kFormatNul);
  Common::String text(buffer);
  // For zero no other digit is found and the search gives npos; the minimum then spares the last
  // "0".
  text.erase(0, std::min(text.find_first_not_of(u'0'), text.size() - 1));
  return text;
}

Common::String SignedText(std::int64_t value, Common::String (*digits)(std::uint64_t)) {
  if (value >= 0) return digits(static_cast<std::uint64_t>(value));
  // Subtracting as unsigned gives 5 for -5 and 2^63 for the most negative value, whose signed
  // negation would overflow.
  return u"-" + digits(0 - static_cast<std::uint64_t>(value));
}

Common::String PlainDoubleText(double value) {
  // The first call only measures, since large doubles need over 300 digits here.
  const int length = std::snprintf(nullptr, 0, "%.9f", value);
  if (length <= 0) return Common::String();
  std::string narrow(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(narrow.data(), narrow.size(), "%.9f", value);
  narrow.resize(static_cast<std::size_t>(length));
  Common::String text;
  for (char c : narrow) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return text;
}

bool ParseSignedField(const Common::String& text, std::uint64_t max_magnitude,
                      std::int64_t& value) {
  const bool negative = !text.empty() && text[0] == u'-';
  const Common::String rest = negative ? text.substr(1) : text;
  std::uint64_t magnitude = 0;
  // The limit is tested before the cast, so `max_magnitude` must not exceed 2^63 - 1. On failure
  // `value` is left untouched.
  if (!ParseNumber(magnitude, rest.c_str(), 10) || magnitude > max_magnitude) return false;
  value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

Common::String TrimmedBlanks(const Common::String& text) {
  Common::String trimmed = text;
  FormatEngine::TrimBlanks(trimmed);
  return trimmed;
}

}  // namespace TextFormat
