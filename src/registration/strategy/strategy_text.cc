/*
 * Turns catalogue messages into UTF-8 or local-encoding text for the strategies. Messages are
 * filled in as UTF-8 and go through Local last, just before display.
 */
#include <memory>

#include "core/text/format_string.h"
#include "core/text/string_helpers.h"
#include "core/text/utf.h"
#include "registration/strategy/strategy_text_impl.h"
#include "run/display/local_text.h"

namespace StrategyText {
namespace {

// Replaces a null message with an empty one, so the conversions below always get a string.
const char16_t* Catalogue(MessageId id) {
  const char16_t* text = GetMessageStringW(id);
  return text != nullptr ? text : u"";
}

}  // namespace

std::string Utf8(MessageId id) { return Common::ConvertToUtf8(Catalogue(id)); }

std::string Format(MessageId id, const std::vector<std::string>& arguments) {
  std::vector<Common::String> wide;
  for (const std::string& argument : arguments) wide.push_back(WideFromUtf8(argument));
  return Common::ConvertToUtf8(FormatString(Catalogue(id), wide));
}

std::string WithOption(MessageId id, const std::string& option) {
  std::string text = Utf8(id);
  // Only the first "%s" is replaced; a message without one comes back unchanged.
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, option);
  return text;
}

std::string Local(const std::string& utf8) {
  const std::unique_ptr<char[]> local = ToLocalMultibyte(Processor::String(WideFromUtf8(utf8)));
  // A failed conversion, seen as null, gives an empty text.
  return local != nullptr ? local.get() : "";
}

std::string Local(MessageId id) { return LocalText(Catalogue(id), kNoFitting); }

}  // namespace StrategyText
