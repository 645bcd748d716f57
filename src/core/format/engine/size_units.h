// The byte-size units shared by the size formatters of the formatter
// families: factors, thresholds, the automatic unit and precision, and the
// unit names used to read sizes back. Each family has its own unit texts.
//
//   int unit = FormatEngine::AutomaticSizeUnit(1536.0);          // 1, KB
//   int digits = FormatEngine::SizePrecision(1536.0 / FormatEngine::SizeFactor(unit));  // 3
#pragma once

#include <unicode/unistr.h>

namespace FormatEngine {

inline constexpr int kSizeUnitCount = 5;  // bytes, KB, MB, GB, TB

// 1024 to the power `unit` (by repeated multiplication from 1.0), and 999 times it.
double SizeFactor(int unit);
double SizeThreshold(int unit);

// The first unit from bytes to GB whose threshold is at least the value; TB
// when none is (999 bytes stay bytes, 1000 bytes are shown in KB).
int AutomaticSizeUnit(double bytes);

// Fraction digits for about four significant digits of a quotient: 0 from
// 1000 on, 1 from 100, 2 from 10, else 3.
int SizePrecision(double quotient);

// How a family's unit texts become the names its size parser compares with.
enum class UnitNameCase { kUpper, kLower };

// The unit texts (bytes to TB; null counts as empty) trimmed and case-mapped
// in the default locale.
void MakeUnitParseNames(const char16_t* const (&texts)[kSizeUnitCount], UnitNameCase name_case,
                        icu::UnicodeString (&names)[kSizeUnitCount]);

}  // namespace FormatEngine
