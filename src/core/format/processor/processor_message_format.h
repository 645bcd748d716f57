// The processor library's message formatter: a pattern, as a rule a catalogue
// text, with '{index,type,style,extra}' placeholders, and an array of
// Processor::Variant arguments become a Processor::String. Named subformats
// render numbers, sizes, dates, durations, choices, plural forms, shortened
// texts and errors; "{0}" alone renders by the argument's type.
//
//   std::unique_ptr<Processor::MessageFormat> format(Processor::CreateMessageFormat());
//   Processor::Variant args[] = {Processor::Variant(3u)};
//   Processor::String out;
//   format->Format(out, u"{0,choice,0#none|0<{0} items}", args, 1);   // "3 items"
//
// Bad patterns never throw; a subformat that reads an argument as a type it
// does not hold throws the variant's get-value error. One object serves one
// thread at a time.
#pragma once

#include <array>
#include <cstdint>

#include "core/processor/processor_string.h"
#include "core/processor/variant.h"

namespace Processor {

// Quotes a run of a pattern: braces and commas inside it are plain text.
inline constexpr char16_t kQuoteChar = 0xF800;

// The five fields of one placeholder as the formatter hands them to a subformat.
enum SegmentIndex {
  SEGMENT_TEXT = 0,      // literal text since the previous placeholder
  SEGMENT_ARGUMENT = 1,  // the argument index as written
  SEGMENT_TYPE = 2,      // the subformat name
  SEGMENT_STYLE = 3,     // the style, read by the subformat
  SEGMENT_EXTRA = 4,     // a number pattern, an error parameter name
};
using Segments = std::array<String, 5>;

class MessageFormat {
 public:
  // Appends the expansion to `out`; answers the new length of `out`.
  virtual std::int32_t Format(String& out, const String& pattern, const Variant* arguments,
                              std::int32_t count) = 0;
  virtual ~MessageFormat();
  // Copies the expansion into the buffer only when it fits, with a NUL when
  // there is room; answers the expansion's full length.
  virtual std::int32_t FormatToBuffer(char16_t* buffer, std::int32_t capacity,
                                      const char16_t* pattern, std::int32_t pattern_length,
                                      const Variant* arguments, std::int32_t count) = 0;
};

class SubformatBase {
 public:
  // Renders the argument by the placeholder's fields and appends the text to
  // `out`; nested placeholders in the fields are already expanded.
  virtual std::int32_t Format(const Variant& argument, String& out, const Segments& segments) = 0;
  virtual ~SubformatBase();
};

// A new formatter with every named subformat registered; the caller owns it.
MessageFormat* CreateMessageFormat();

// One message formatted by a formatter made for it.
String FormatMessage(const String& pattern, const Variant* arguments, std::int32_t count);

}  // namespace Processor
