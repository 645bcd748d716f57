/*
 * Converts between 8-bit text, Common::String and the UTF-16 string class, and fetches catalogue
 * messages as strings. Null input text or a missing message becomes an empty string.
 */
#include "core/processor/processor_string.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "core/text/format_string.h"
#include "core/text/utf.h"

namespace Processor {

String::String(const char* text) {
  // The unsigned char cast below keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
  // U+00E9, not 0xFFE9.
  if (text == nullptr) return;
  while (*text != '\0') append(static_cast<char16_t>(static_cast<unsigned char>(*text++)));
}

String::String(const Common::String& text)
    : icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())) {}

String::~String() = default;

Common::String String::ToCommon() const {
  // ICU answers a null buffer for a bogus string, so the empty literal stands in; the length is
  // passed because getBuffer promises no terminating NUL.
  return Common::String(getBuffer() != nullptr ? getBuffer() : u"",
                        static_cast<std::size_t>(length()));
}

String CatalogueString(MessageId id) {
  const char16_t* text = GetMessageStringW(id);
  return text != nullptr ? String(text) : String();
}

}  // namespace Processor

std::string Utf16ToUtf8String(const char16_t* text) {
  std::string out;
  if (text != nullptr) Utf16ToUtf8(out, text, kNoLimit);
  return out;
}

std::string FormatStringANum(const std::string& pattern, const std::uint32_t& value) {
  char digits[30];
  std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
  return FormatStringA(pattern, std::vector<std::string>{digits});
}
