/*
 * Draws 16 random bytes, overwrites the bits that mark the UUID's version and variant, and prints
 * the rest unchanged as hexadecimal.
 */
#include "agentcore/crypto/random_uuid.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>

#include "agentcore/crypto/rsa_key_pair.h"

namespace Osk {

std::string MakeRandomUuid() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw RsaException();
  // The mask keeps the low four bits: 0xAB becomes 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
  // 32 digits, 4 hyphens and the terminating zero.
  char text[37];
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace Osk
