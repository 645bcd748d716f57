// TextFormat::SizeFormat: byte sizes as text with the catalogue's unit names
// ("1.5 KB", "999 bytes", "9.537 MB": about four significant digits) and
// read back ("10 KB" is 10240). The unit texts are read from the catalogue
// once, before main runs; later language changes do not change them.
//
//   std::unique_ptr<TextFormat::SizeFormat> size(TextFormat::CreateSizeFormat());
//   Common::String text = size->Format(1536.0);   // "1.5 KB"
//
// Every Format sets the fraction digits of the one number formatter inside,
// so a size formatter serves one thread at a time.
#pragma once

#include <cstdint>

#include "core/text/common_string.h"

namespace TextFormat {

// Units: 0 bytes, 1 KB, 2 MB, 3 GB, 4 TB. Operations that take a unit
// require it below SU_SIZE; another one is a failed check (empty text,
// factor 1).
inline constexpr std::int32_t SU_SIZE = 5;

class SizeFormat {
 public:
  virtual ~SizeFormat();
  virtual double GetFactor(std::int32_t unit) = 0;             // 1024 to the power unit
  virtual const char16_t* GetUnitText(std::int32_t unit) = 0;  // " KB" in English
  // The first unit up to GB whose 999-fold factor is at least the value, else TB.
  virtual std::int32_t ChooseUnit(double value) = 0;
  // Fraction digits: 0 from 1000 on, 1 from 100, 2 from 10, else 3.
  virtual std::int32_t ChoosePrecision(double value) = 0;
  virtual Common::String Format(double value) = 0;
  virtual Common::String FormatInUnit(std::int32_t unit, double value) = 0;
  virtual Common::String FormatWithDigits(double value, std::int32_t digits) = 0;
  virtual Common::String FormatInUnitWithDigits(std::int32_t unit, std::int32_t digits,
                                                double value) = 0;
  // A number and an optional unit name (any case, blanks between); answers
  // the units read, 0 when there is no number.
  virtual std::int32_t Parse(const Common::String& text, double& value) = 0;
  // A number in the given unit; no unit name is read.
  virtual std::int32_t ParseInUnit(const Common::String& text, double& value,
                                   std::int32_t unit) = 0;
};

// The caller owns the new formatter.
SizeFormat* CreateSizeFormat();

}  // namespace TextFormat
