/*
 * Joins string conversion and message formatting. Splitting appends to the caller's list, while
 * the other helpers replace the caller's output and return it, so one call can serve as the
 * argument of the next. The UTF-8 formatters convert their arguments into local strings that way
 * before the substitution.
 */
#include "core/text/string_helpers.h"

#include "core/text/format_string.h"
#include "core/text/utf.h"

std::vector<std::string>& SplitByChar(const std::string& text, char separator,
                                      std::vector<std::string>& pieces) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      // The rest after the last separator is a piece even when empty, so an empty text gives one
      // empty piece.
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

Common::String& U16FromUtf8(Common::String& out, const char* text) {
  out.clear();
  if (text != nullptr) Utf8ToUtf16(out, text, kNoLimit);
  return out;
}

Common::String& FormatMessageU16(Common::String& out, const char16_t* message,
                                 const Common::String& argument) {
  // A null message counts as an empty one and gives an empty result.
  out = FormatString(message != nullptr ? message : u"", {argument});
  return out;
}

Common::String& FormatMessageUtf8Arg(Common::String& out, const char16_t* message,
                                     const char* argument) {
  Common::String wide;
  return FormatMessageU16(out, message, U16FromUtf8(wide, argument));
}

Common::String& FormatMessageUtf8Args2(Common::String& out, const char16_t* message,
                                       const char* first, const char* second) {
  Common::String a;
  Common::String b;
  out = FormatString(message != nullptr ? message : u"",
                     {U16FromUtf8(a, first), U16FromUtf8(b, second)});
  return out;
}
