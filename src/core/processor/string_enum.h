// String enumerations: enumerations declared as C-style texts ("A", "B=5",
// "C") that know the name of each value, for messages such as the variant's
// conversion errors.
//
//   Processor::StringEnum colours("Colour", {"Red", "Green=5", "Blue"});
//   colours.ToString(6) == "Blue";   // an unknown value throws 0x10073
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace Processor {

struct StringEnumEntry {
  std::string name;
  std::int32_t value = 0;
};

// Reads one declaration: the name ends at NUL, TAB, blank or "="; the first
// decimal number behind it is the value, otherwise `counter` is. `counter`
// becomes the value plus 1.
void AddEntry(StringEnumEntry& entry, const char* text, std::int32_t& counter);

class StringEnum {
 public:
  StringEnum(std::string name, std::initializer_list<const char*> declarations);

  const std::string& Name() const noexcept { return name_; }
  const std::vector<StringEnumEntry>& Entries() const noexcept { return entries_; }

  // The name of the first entry with `value`; throws Common::Error 0x10073
  // (parameters ErrorValue, EnumTypeName) when no entry has it.
  std::string ToString(std::int32_t value) const;

 private:
  std::string name_;
  std::vector<StringEnumEntry> entries_;
};

// The enumeration "Type" of Processor::Variant's type values, built once.
const StringEnum& VariantTypeEnum();

}  // namespace Processor
