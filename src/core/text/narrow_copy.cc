/*
 * Keeps the low byte of each UTF-16 unit, so 0x0141 becomes "A"; null input gives a null pointer
 * or, in the string form, an empty string.
 */
#include "core/text/narrow_copy.h"

#include <cstddef>

std::unique_ptr<char[]> NarrowCopy(const char16_t* text) {
  if (text == nullptr) return nullptr;
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  auto copy = std::make_unique<char[]>(length + 1);
  for (std::size_t i = 0; i < length; ++i) copy[i] = static_cast<char>(text[i] & 0xFF);
  copy[length] = '\0';
  return copy;
}

std::string NarrowString(const char16_t* text) {
  const std::unique_ptr<char[]> copy = NarrowCopy(text);
  return copy != nullptr ? std::string(copy.get()) : std::string();
}
