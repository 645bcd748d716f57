// The only user of the cryptographic library's Blowfish calls. They are deprecated in
// OpenSSL 3 but still there; the cipher-feedback form through EVP needs the legacy
// provider, which is not loaded by default, so the direct calls stay, in this file alone.
#include "config/security/blowfish_scramble.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <cstring>

#include "config/security/scrambler_keys.h"
#include "config/security/wiped_data_impl.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

void BlowfishCfb64(const std::uint8_t* in, std::uint8_t* out, std::size_t length,
                   ScrambleDirection direction) {
  if (length == 0) return;
  using Security::ScramblerKeys::kBlowfishKey;
  // The key schedule takes the key with its terminating NUL: 17 bytes.
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(sizeof kBlowfishKey),
             reinterpret_cast<const unsigned char*>(kBlowfishKey));
  unsigned char feedback[8];
  std::memcpy(feedback, kBlowfishKey, sizeof feedback);
  int position = 0;
  BF_cfb64_encrypt(in, out, static_cast<long>(length), &schedule, feedback, &position,
                   direction == ScrambleDirection::kEncrypt ? BF_ENCRYPT : BF_DECRYPT);
  OPENSSL_cleanse(&schedule, sizeof schedule);
  OPENSSL_cleanse(feedback, sizeof feedback);
}

#pragma GCC diagnostic pop

FileUtils::BinaryData BlowfishScramble(const std::uint8_t* bytes, std::uint64_t length,
                                       ScrambleDirection direction) {
  FileUtils::BinaryData out = Security::AllocateWiped(length);
  BlowfishCfb64(bytes, out.bytes.get(), length, direction);
  return out;
}
