// File names between UTF-16 (the system's names) and the bytes the file system takes, in
// the code page of the process's locale. Any byte sequence found on disk survives the
// round trip: a byte that cannot be decoded travels as the unit U+F800 + byte
// (U+F880..U+F8FF) and turns back into the same byte.
//
//   std::string path = ToSystemFileName(u"/tmp/r\u00e9sum\u00e9.txt");
//   Common::String name = FromSystemFileName(entry->d_name);
//
// The empty result also stands for failure (a name the code page cannot represent).
#pragma once

#include <string>

#include "core/text/common_string.h"

std::string ToSystemFileName(const char16_t* text);
inline std::string ToSystemFileName(const Common::String& text) {
  return ToSystemFileName(text.c_str());
}
Common::String FromSystemFileName(const char* text);

namespace FileNameConversion {
// Whether the locale's converter has been made (or given up for the byte-escaping form).
bool ConverterMade();
}  // namespace FileNameConversion
