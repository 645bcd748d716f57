// The processor library's byte-size formatter: writes sizes such as "1.5 KB"
// with the catalogue's unit texts and reads them back ("10 kb" is 10240).
//
//   std::unique_ptr<Processor::SizeFormat> size(Processor::CreateSizeFormat());
//   Processor::String out;
//   size->Format(out, Processor::kSizeUnitAuto, -1, 1536);   // "1.5 KB"
#pragma once

#include <cstdint>

#include "core/processor/processor_string.h"

namespace Processor {

// Units 0 to 4; 5 chooses automatically where an operation accepts it.
inline constexpr std::int32_t kSizeUnitBytes = 0;
inline constexpr std::int32_t kSizeUnitKB = 1;
inline constexpr std::int32_t kSizeUnitMB = 2;
inline constexpr std::int32_t kSizeUnitGB = 3;
inline constexpr std::int32_t kSizeUnitTB = 4;
inline constexpr std::int32_t kSizeUnitAuto = 5;
inline constexpr std::int32_t DSU__SIZE = 5;
inline constexpr std::int32_t DISK_SIZE_FORMAT_COUNT = 4;  // precisions 0 to 3

class SizeFormat {
 public:
  // Sets `out`; precision -1 chooses about four significant digits.
  virtual std::int32_t Format(String& out, std::int32_t unit, std::int32_t precision,
                              double byte_count) const = 0;
  // A number and an optional unit name; without a name, unit 5 gives 0 and
  // any other unit scales the number by it.
  virtual double Parse(const icu::UnicodeString& text, std::int32_t* consumed,
                       std::int32_t unit) const = 0;
  virtual std::int32_t ChooseUnit(std::int32_t min_unit, double byte_count) const = 0;
  virtual std::int32_t ChoosePrecision(std::int32_t unit, std::int32_t max_precision,
                                       double byte_count) const = 0;
  virtual ~SizeFormat();
  virtual std::int32_t FormatToBuffer(char16_t* buffer, std::int32_t capacity, std::int32_t unit,
                                      std::int32_t precision, double byte_count) const = 0;
};

// The unit texts are taken from the catalogue once, when the first size
// formatter is made (or the first text is asked for), and serve every size
// formatter afterwards.
SizeFormat* CreateSizeFormat();

// The unit text of unit 0 to 4 (" KB" in English); null without a catalogue.
const char16_t* SizeUnitText(std::int32_t unit);

}  // namespace Processor
