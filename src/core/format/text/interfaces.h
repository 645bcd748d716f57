// The meeting point of the TextFormat formatter and its named subformats:
// the formatter interface, the subformat base and the five placeholder parts
// of '{index,type,style,extra}'. U+F800 quotes; apostrophes are plain text.
//
//   std::unique_ptr<TextFormat::MessageFormat> format(TextFormat::CreateMessageFormat());
//   TextFormat::Argument args[] = {Common::String(u"HKEY_X")};
//   Common::String text = format->Format(u"Unknown root value: {0}", args, 1);
//
// Bad patterns and unsuitable arguments never throw: they are reported as
// failed checks and render a fixed fallback. One object serves one thread.
#pragma once

#include <cstdint>

#include "core/format/engine/pattern_engine.h"
#include "core/format/text/argument.h"
#include "core/text/common_string.h"

namespace TextFormat {

inline constexpr char16_t kQuoteChar = FormatEngine::kQuote;

// The placeholder parts: 0 literal text since the previous placeholder, 1 the argument index
// as written, 2 the subformat name, 3 the style, 4 the extra field.
using Parts = FormatEngine::Fields<Common::String>;
enum PartIndex {
  kTextPart = FormatEngine::kTextField,
  kIndexPart = FormatEngine::kIndexField,
  kTypePart = FormatEngine::kTypeField,
  kStylePart = FormatEngine::kStyleField,
  kExtraPart = FormatEngine::kExtraField,
};

class MessageFormat {
 public:
  virtual ~MessageFormat();
  // The expansion of `pattern` with `count` arguments from `arguments`.
  virtual Common::String Format(const Common::String& pattern, const Argument* arguments,
                                std::uint32_t count) = 0;
};

// Subformats are members of the formatter and die with it; nobody deletes
// one through this base.
class Subformat {
 public:
  // Renders the argument by the parts and appends the text to `out`. Nested
  // placeholders in the parts are already expanded; only the type is trimmed.
  virtual void Format(Common::String& out, const Argument& argument, const Parts& parts) = 0;

 protected:
  ~Subformat() = default;
};

// A new formatter with every named subformat registered; the caller owns it.
MessageFormat* CreateMessageFormat();

}  // namespace TextFormat
