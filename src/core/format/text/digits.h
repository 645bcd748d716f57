// Number texts and number fields shared by the TextFormat subformats: plain
// decimal and hexadecimal digits, the C library's "%.9f" text of a double,
// and a signed field read as an optional "-" and a ParseNumber number.
//
//   TextFormat::HexText(255) == u"FF";   TextFormat::DecimalText(7) == u"7"
#pragma once

#include <cstdint>

#include "core/text/common_string.h"

namespace TextFormat {

// Digits without fill or leading zeros (at least one digit).
Common::String DecimalText(std::uint64_t value);
// Upper-case digits without prefix or leading zeros (at least one digit).
Common::String HexText(std::uint64_t value);
// "-" and the digits of the magnitude for a negative value (the magnitude
// of the most negative value is 2^63).
Common::String SignedText(std::int64_t value, Common::String (*digits)(std::uint64_t));
// The C library's "%.9f" of the value, widened byte by byte: "1.500000000".
Common::String PlainDoubleText(double value);

// An optional leading "-", then the rest read by ParseNumber in base 10; a
// magnitude above `max_magnitude` fails. False when the text is no number.
bool ParseSignedField(const Common::String& text, std::uint64_t max_magnitude, std::int64_t& value);

// A placeholder field (the style, as a rule) with blanks (U+0020 only)
// removed at both ends.
Common::String TrimmedBlanks(const Common::String& text);

}  // namespace TextFormat
