/*
 * Adapts the pattern formatter and the UTF-16 conversion to callers that hold plain C strings. The
 * FormatTextArg functions differ only in how many texts they collect for FormatWith.
 */
#include "setup_base/support/placeholder_text.h"

#include <vector>

#include "core/text/format_string.h"
#include "core/text/utf.h"

namespace {

// Constructing a std::string from a null pointer is undefined, so null becomes empty here, for the
// pattern as well as the arguments.
std::string Text(const char* value) { return value != nullptr ? value : ""; }

std::string FormatWith(const char* pattern, std::vector<std::string> arguments) {
  return FormatStringA(Text(pattern), arguments);
}

}  // namespace

std::string FormatTextArg(const char* pattern, const char* a) {
  return FormatWith(pattern, {Text(a)});
}

std::string FormatTextArgs2(const char* pattern, const char* a, const char* b) {
  return FormatWith(pattern, {Text(a), Text(b)});
}

std::string FormatTextArgs3(const char* pattern, const char* a, const char* b, const char* c) {
  return FormatWith(pattern, {Text(a), Text(b), Text(c)});
}

Common::String U16FromUtf8(const char* text) {
  Common::String wide;
  if (text != nullptr) Utf8ToUtf16(wide, text, kNoLimit);
  return wide;
}

bool StringsEqual(const std::string& a, const std::string& b) { return a == b; }
