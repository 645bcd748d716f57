/*
 * Moves a begin and an end position inwards and copies what lies between; inner white space stays,
 * and blank text gives an empty string.
 */
#include "core/text/trim.h"

#include <type_traits>

namespace {

template <typename Char>
bool IsSpace(Char c) {
  const auto value = static_cast<std::make_unsigned_t<Char>>(c);
  // The range runs from 0x09 to 0x0D.
  return value == ' ' || (value >= '\t' && value <= '\r');
}

template <typename String>
String Trim(const String& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::string TrimA(const std::string& text) { return Trim(text); }
Common::String TrimW(const Common::String& text) { return Trim(text); }
