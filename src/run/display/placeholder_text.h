// Message formatting conveniences of the setup driver: "{0}"-style UTF-8 patterns with one
// to three texts, and the processor formatter applied to one variant.
//
//   std::string line = FormatTextArgs2("{0}: Invalid argument {1}\n", program, quoted);
//   Processor::String s = FormatWithVariant(u"{0} MB", MakeStringVariant("12"));
#pragma once

#include <string>

#include "core/processor/processor_string.h"
#include "core/processor/variant.h"

// The pattern with "{0}", "{1}", "{2}" replaced; a null argument counts as empty.
std::string FormatTextArg(const char* pattern, const char* a);
std::string FormatTextArgs2(const char* pattern, const char* a, const char* b);
std::string FormatTextArgs3(const char* pattern, const char* a, const char* b, const char* c);

// The pattern with "{0}" replaced by the text, into `out`.
std::string& FormatTextString(std::string& out, const char* pattern, const char* text);
// The message formatted by the TextFormat formatter with the one argument {0}.
Common::String& FormatMessageWithArg(Common::String& out, const char16_t* message,
                                     const Common::String& argument);
// A copy of the text up to its terminating zero (null: empty).
Common::String MakeU16String(const char16_t* text);

// A string variant of the UTF-8 text (null: empty).
Processor::Variant MakeStringVariant(const char* text);
// The processor message format of the pattern with the one argument.
Processor::String FormatWithVariant(const Processor::String& pattern,
                                    const Processor::Variant& argument);
// Same length and same bytes.
bool StringsEqual(const std::string& a, const std::string& b);
