/*
 * Fills numbered placeholders through three formatters: one for narrow strings, one for
 * Common::String messages, and the processor's for variants. The narrow functions all end in one
 * helper that takes its arguments as a list. Null C strings are mostly turned into empty text
 * before a formatter sees them.
 */
#include "run/display/placeholder_text.h"

#include <memory>
#include <vector>

#include "core/format/processor/processor_message_format.h"
#include "core/format/text/interfaces.h"
#include "core/text/format_string.h"
#include "core/text/string_helpers.h"

namespace {

// Constructing std::string from a null pointer is undefined, so null is replaced here for patterns
// and arguments alike.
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

// The result is complete before `out` is assigned, so `pattern` and `text` may point into the old
// contents of `out`.
std::string& FormatTextString(std::string& out, const char* pattern, const char* text) {
  out = FormatTextArg(pattern, text);
  return out;
}

Common::String& FormatMessageWithArg(Common::String& out, const char16_t* message,
                                     const Common::String& argument) {
  // The created formatter belongs to this call and is deleted on return, also when Format throws.
  std::unique_ptr<TextFormat::MessageFormat> format(TextFormat::CreateMessageFormat());
  const TextFormat::Argument arguments[] = {argument};
  out = format->Format(message != nullptr ? message : u"", arguments, 1);
  return out;
}

Common::String MakeU16String(const char16_t* text) {
  return text != nullptr ? Common::String(text) : Common::String();
}

Processor::Variant MakeStringVariant(const char* text) {
  Common::String wide;
  U16FromUtf8(wide, text);
  return Processor::Variant(Processor::String(wide));
}

Processor::String FormatWithVariant(const Processor::String& pattern,
                                    const Processor::Variant& argument) {
  return Processor::FormatMessage(pattern, &argument, 1);
}

bool StringsEqual(const std::string& a, const std::string& b) { return a == b; }
