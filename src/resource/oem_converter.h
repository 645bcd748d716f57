// The OEM converter: the ICU converter of the 8-bit code page named by the active
// catalogue (its OEM code-page entry), made once on first use, through which 8-bit
// console and account texts of the language become UTF-16.
//
//   Common::String name;
//   if (!ConvertFromOemCodepage(name, pw->pw_name, std::strlen(pw->pw_name))) name.clear();
#pragma once

#include <cstddef>

#include "core/text/common_string.h"

struct UConverter;

// The converter of the code page named when it was first asked for; null when ICU
// could not open it. Later language changes do not change it. Use it only through
// ConvertFromOemCodepage, which serializes the conversions.
UConverter* GetOemConverter();

// Converts the bytes up to the first NUL within `count` (ICU's default converter
// stands in when the OEM converter could not be made). No bytes: empty output, true.
// A conversion error empties the output and answers false.
bool ConvertFromOemCodepage(Common::String& output, const char* bytes, std::size_t count);
