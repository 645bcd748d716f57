// Message formatting conveniences of the setup driver: "{0}"-style UTF-8 patterns with one
// to three texts, and the conversion of narrow literals to UTF-16.
//
//   std::string line = FormatTextArgs2("{0}: Invalid argument {1}\n", program, quoted);
#pragma once

#include <string>

#include "core/text/common_string.h"

// The pattern with "{0}", "{1}", "{2}" replaced; a null argument counts as empty.
std::string FormatTextArg(const char* pattern, const char* a);
std::string FormatTextArgs2(const char* pattern, const char* a, const char* b);
std::string FormatTextArgs3(const char* pattern, const char* a, const char* b, const char* c);

// UTF-8 text (null: empty) as UTF-16.
Common::String U16FromUtf8(const char* text);
// Same length and same bytes.
bool StringsEqual(const std::string& a, const std::string& b);
