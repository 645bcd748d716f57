// Common::GuidTemplate: a 16-byte GUID with random (version 4) generation, the
// canonical text form 8-4-4-4-12 in upper-case hexadecimal, parsing and a shape
// test. Random GUIDs name temporary directories, so they come from the kernel's
// generator and generation throws rather than hand out predictable values.
//
//   Common::Guid guid;
//   Common::Guid::Generate(guid, 0);                 // throws Common::Error on failure
//   std::string text = Common::Guid::ToString(guid);  // "1B4E28BA-2FA1-41D2-883F-0016D3CCA427"
#pragma once

#include <cstdint>
#include <string>

namespace Common {

// Byte order of the GUID's fields in its 16-byte image.
struct LittleEndian {};

template <typename ByteOrder>
struct GuidTemplate {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  // Kind 0 (random) only; another kind is a failed check: false, GUID unchanged.
  static bool Generate(GuidTemplate& guid, int kind);
  static std::string ToString(const GuidTemplate& guid);
  // True when the text yields all eleven fields (blanks before numbers, "0x" and
  // lower case accepted, trailing text ignored); the GUID changes only then.
  static bool Parse(GuidTemplate& guid, const char* text);
  // The exact shape: 36 characters with "-" or " " separators, optionally in braces.
  static bool IsValidText(const char* text);

  friend bool operator==(const GuidTemplate&, const GuidTemplate&) = default;
};

extern template struct GuidTemplate<LittleEndian>;
using Guid = GuidTemplate<LittleEndian>;

}  // namespace Common
