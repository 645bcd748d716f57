// Processor::String, the UTF-16 string of the processor library and the main
// string type of the setup driver and the installation engine: ICU's
// UnicodeString under the system's own name, with every ICU operation.
//
//   Processor::String name("uninstall.dat");   // each byte becomes one unit
//   std::string line = Utf16ToUtf8String(name.getTerminatedBuffer());
#pragma once

#include <unicode/unistr.h>

#include <cstdint>
#include <string>

#include "core/catalogue/catalogue.h"
#include "core/text/common_string.h"

namespace Processor {

class String : public icu::UnicodeString {
 public:
  using icu::UnicodeString::UnicodeString;
  String() = default;
  String(const String&) = default;
  String(String&&) noexcept = default;
  String(const icu::UnicodeString& other) : icu::UnicodeString(other) {}
  // 8-bit text widened byte by byte (ISO 8859-1, no UTF-8 decoding); null gives
  // an empty string.
  String(const char* text);
  // Common::String through its buffer and length, without transcoding.
  String(const Common::String& text);
  ~String() override;

  String& operator=(const String&) = default;
  String& operator=(String&&) noexcept = default;
  String& operator=(const icu::UnicodeString& other) {
    icu::UnicodeString::operator=(other);
    return *this;
  }

  Common::String ToCommon() const;
};

// The catalogue message `id` as a string (empty when there is no catalogue).
String CatalogueString(MessageId id);

}  // namespace Processor

// The UTF-8 form of a NUL-terminated UTF-16 text (null gives ""); never fails.
std::string Utf16ToUtf8String(const char16_t* text);

// "{0}" in `pattern` replaced by `value` in decimal (FormatStringA's rules).
std::string FormatStringANum(const std::string& pattern, const std::uint32_t& value);
