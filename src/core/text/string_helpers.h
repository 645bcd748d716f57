// Small string helpers shared by the resource archive, the settings layer and the
// setup driver: splitting at a character, UTF-8 to UTF-16, and one-argument "{0}"
// message formatting.
//
//   std::vector<std::string> parts;
//   SplitByChar("a//b", '/', parts);                  // "a", "", "b"
//   Common::String text;
//   FormatMessageUtf8Arg(text, u"Tagpath '{0}' is wrong.", "x");
#pragma once

#include <string>
#include <vector>

#include "core/text/common_string.h"

// Appends the pieces between separators, empty ones included: n separators give n + 1.
std::vector<std::string>& SplitByChar(const std::string& text, char separator,
                                      std::vector<std::string>& pieces);

// The UTF-8 text converted; empty for null.
Common::String& U16FromUtf8(Common::String& out, const char* text);

// The message with "{0}" replaced by the argument.
Common::String& FormatMessageU16(Common::String& out, const char16_t* message,
                                 const Common::String& argument);
Common::String& FormatMessageUtf8Arg(Common::String& out, const char16_t* message,
                                     const char* argument);
// "{0}" and "{1}" replaced by the UTF-8 texts; a null text counts as empty.
Common::String& FormatMessageUtf8Args2(Common::String& out, const char16_t* message,
                                       const char* first, const char* second);
