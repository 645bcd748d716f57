/*
 * Parses C-style enumerator texts into name and value pairs and finds names by value. The
 * constructor threads one running counter through AddEntry, so an entry without a number continues
 * from the one before it. Lookup scans in declaration order, and a miss formats a catalogue
 * message and throws it as an error.
 */
#include "core/processor/string_enum.h"

#include <cstdio>

#include "core/catalogue/message_ids.h"
#include "core/error/error.h"
#include "core/format/processor/processor_message_format.h"
#include "core/processor/variant.h"

namespace Processor {
namespace {

constexpr std::uint32_t kUnknownValueCode = 0x10073;
constexpr const char* kSource = "processor/string_enum";
constexpr std::uint32_t kSourceLine = 129;

bool EndsName(char c) { return c == '\0' || c == '\t' || c == ' ' || c == '='; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// With counter at 1, "Green=5" gives the name "Green" and the value 5 and leaves counter at 6, so
// a following "Blue" gets 6.
void AddEntry(StringEnumEntry& entry, const char* text, std::int32_t& counter) {
  const char* p = text;
  while (!EndsName(*p)) ++p;
  entry.name.assign(text, p);
  while (*p != '\0' && !IsDigit(*p)) ++p;  // a minus sign is skipped like the rest
  if (IsDigit(*p)) {
    // Unsigned arithmetic makes an overlong number wrap instead of overflowing a signed type:
    // "4294967295" ends as -1, and the next counter is 0.
    std::uint32_t value = 0;
    for (; IsDigit(*p); ++p) value = value * 10 + static_cast<std::uint32_t>(*p - '0');
    entry.value = static_cast<std::int32_t>(value);
  } else {
    entry.value = counter;
  }
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.value) + 1);
}

StringEnum::StringEnum(std::string name, std::initializer_list<const char*> declarations)
    : name_(std::move(name)) {
  std::int32_t counter = 0;
  entries_.reserve(declarations.size());
  for (const char* text : declarations) {
    StringEnumEntry entry;
    AddEntry(entry, text, counter);
    entries_.push_back(std::move(entry));
  }
}

std::string StringEnum::ToString(std::int32_t value) const {
  for (const StringEnumEntry& entry : entries_) {
    if (entry.value == value) return entry.name;
  }
  // The longest result, "-2147483648", needs 11 characters and the NUL.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  const Variant arguments[] = {Variant(String(digits)), Variant(String(name_.c_str()))};
  String text = FormatMessage(CatalogueString(MSG_STRING_ENUM_CONVERSION_FAILED), arguments, 2);
  throw Common::Error(kUnknownValueCode, text.getTerminatedBuffer(),
                      {Common::ErrorParam::Narrow("ErrorValue", digits),
                       Common::ErrorParam::Narrow("EnumTypeName", name_)},
                      Common::ErrorSite{Common::SiteFileBase(kSource) + kSourceLine, kSource,
                                        "ToString", kSourceLine});
}

const StringEnum& VariantTypeEnum() {
  // The names carry no numbers, so their positions must match Variant::Type, from TDate as 0 to
  // TEmpty as 13; a name inserted in the middle would shift the ones behind it.
  static const StringEnum type_enum(
      "Type", {"TDate", "TDouble", "TLong", "TULong", "TString", "TLong64", "TULong64",
               "TInterface", "TBinary", "TIdentifier", "TBool", "TVariant", "TError", "TEmpty"});
  return type_enum;
}

}  // namespace Processor
