/*
 * Chooses the unit and the fraction digits of a byte size from one table of factors and
 * thresholds, and prepares unit names for reading sizes back. The unit index from
 * AutomaticSizeUnit selects the SizeFactor to divide by, and the quotient goes to SizePrecision.
 */
#include "core/format/engine/size_units.h"

#include <unicode/locid.h>

namespace FormatEngine {
namespace {

struct Scale {
  double factor[kSizeUnitCount];
  double threshold[kSizeUnitCount];
  Scale() {
    double f = 1.0;
    for (int u = 0; u < kSizeUnitCount; ++u) {
      factor[u] = f;
      // KB thus ends at 999 * 1024 = 1022976 bytes, before the quotient reaches 1000.
      threshold[u] = f * 999.0;
      f *= 1024.0;
    }
  }
};

const Scale& TheScale() {
  // Built on the first call; C++ makes this initialization thread-safe.
  static const Scale scale;
  return scale;
}

}  // namespace

double SizeFactor(int unit) { return TheScale().factor[unit]; }
double SizeThreshold(int unit) { return TheScale().threshold[unit]; }

int AutomaticSizeUnit(double bytes) {
  // The last unit is left out of the loop because it takes whatever exceeds the others.
  for (int u = 0; u < kSizeUnitCount - 1; ++u) {
    if (TheScale().threshold[u] >= bytes) return u;
  }
  return kSizeUnitCount - 1;
}

int SizePrecision(double quotient) {
  if (quotient >= 1000) return 0;
  if (quotient >= 100) return 1;
  if (quotient >= 10) return 2;
  return 3;
}

void MakeUnitParseNames(const char16_t* const (&texts)[kSizeUnitCount], UnitNameCase name_case,
                        icu::UnicodeString (&names)[kSizeUnitCount]) {
  for (int u = 0; u < kSizeUnitCount; ++u) {
    const char16_t* text = texts[u];
    names[u] = text != nullptr ? icu::UnicodeString(text) : icu::UnicodeString();
    names[u].trim();
    if (name_case == UnitNameCase::kUpper) {
      names[u].toUpper(icu::Locale::getDefault());
    } else {
      names[u].toLower(icu::Locale::getDefault());
    }
  }
}

}  // namespace FormatEngine
