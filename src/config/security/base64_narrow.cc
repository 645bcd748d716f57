/*
 * Sizes a buffer for the worst case, lets the shared codec fill it, then trims it to the end
 * pointer returned.
 */
#include "config/security/base64_narrow.h"

std::string EncodeBase64Narrow(const std::uint8_t* bytes, std::size_t size,
                               const std::uint8_t* alphabet) {
  std::string text(4 * ((size + 2) / 3), '\0');
  if (size == 0) return text;
  char* end = EncodeBase64A(text.data(), bytes, bytes + size, alphabet, true);
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

std::optional<std::vector<std::uint8_t>> DecodeBase64Narrow(std::string_view text,
                                                            const std::uint8_t* table) {
  // The formula leaves one byte even for empty text, keeping data() non-null so that a null end
  // can only mean failure.
  std::vector<std::uint8_t> bytes((3 * text.size() + 6) / 4);
  std::uint8_t* end =
      DecodeBase64A(bytes.data(), text.data(), text.data() + text.size(), table, true);
  if (end == nullptr) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(end - bytes.data()));
  return bytes;
}
