/*
 * Puts a string interface over the core's pointer-based codec. Both directions allocate room for
 * the longest result, let the codec fill it and cut the string at the end pointer it returns.
 */
#include "agentcore/crypto/base64_text.h"

#include <cstdint>
#include <stdexcept>

#include "core/text/base64.h"

namespace Osk {
namespace {

std::string Encode(std::string_view bytes, const std::uint8_t* alphabet, bool pad) {
  // Four characters for each started group of three bytes: 4 bytes reserve 8, of which the
  // unpadded form uses 6.
  std::string text((bytes.size() + 2) / 3 * 4, '\0');
  const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
  char* end = EncodeBase64A(text.data(), begin, begin + bytes.size(), alphabet, pad);
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) { return Encode(bytes, kBase64Alphabet, true); }

std::string Base64UrlEncode(std::string_view bytes) {
  return Encode(bytes, kBase64UrlAlphabet, false);
}

std::string Base64UrlDecode(std::string_view text) {
  std::string padded(text);
  // One character left over holds 6 bits, too few for a byte, so no padding can complete it. Two
  // left over can be: "AQ" becomes "AQ==".
  if (padded.size() % 4 == 1) throw std::runtime_error("Invalid input: incorrect total size");
  while (padded.size() % 4 != 0) padded.push_back('=');
  std::string bytes(padded.size() / 4 * 3, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
  const std::uint8_t* end =
      DecodeBase64A(out, padded.data(), padded.data() + padded.size(), kBase64UrlDecodeTable, true);
  if (end == nullptr) throw std::runtime_error("Invalid input: not within alphabet");
  bytes.resize(static_cast<std::size_t>(end - out));
  return bytes;
}

}  // namespace Osk
