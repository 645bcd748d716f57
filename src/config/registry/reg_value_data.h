// Common::RegValueData, the datum of one registry value: a tagged union of six kinds whose
// index is part of the type, and the text form each kind has inside a registry file.
//
//   Common::RegValueData data = Common::String(u"en");          // kind 0, TString
//   if (data.index() == Common::kRegDword) n = std::get<std::uint32_t>(data);
//
// The text form (the "type" attribute and the body between double quotes) is read and
// written by RegValue::GetValue and SetValue; the functions below are that form alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/error/error.h"
#include "core/text/common_string.h"

namespace Common {

struct TypedBinaryValue {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  bool operator==(const TypedBinaryValue&) const = default;
};

using RegMultiString = std::vector<Common::String>;
using RegBinary = std::vector<std::uint8_t>;

// The kinds in index order: TString, TMultiString, Tdword, Tqword, TBinaryValue,
// TTypedBinaryValue.
using RegValueData = std::variant<Common::String, RegMultiString, std::uint32_t, std::uint64_t,
                                  RegBinary, TypedBinaryValue>;

inline constexpr std::size_t kRegString = 0;
inline constexpr std::size_t kRegMultiString = 1;
inline constexpr std::size_t kRegDword = 2;
inline constexpr std::size_t kRegQword = 3;
inline constexpr std::size_t kRegBinary = 4;
inline constexpr std::size_t kRegTypedBinary = 5;

// The kind name stored in the "type" attribute ("TString", ...).
const char16_t* RegValueKindName(std::size_t kind);

// The body of a datum, without the enclosing quotes.
Common::String FormatRegValueBody(const RegValueData& data);

// The stored text with its quotes: "\"" + body + "\"".
Common::String FormatRegValueText(const RegValueData& data);

// The text of a string datum (kind 0) into `out` and true; false for any other kind, with
// `out` left alone.
bool GetVariantString(const RegValueData& data, Common::String& out);

// Reads a stored text (the body is what lies between the first and the last double
// quote when there are two, else the whole text) of the named kind. Errors: 0xBE0063 for
// a kind name that is none of the six, 0xBE0062 for a body the kind cannot read; `out`
// changes only on success.
Common::Error ParseRegValueText(const Common::String& kindName, const Common::String& text,
                                RegValueData& out);

}  // namespace Common
