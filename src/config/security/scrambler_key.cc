/*
 * Derives the AES key and IV for a scrambler session. The traits supply the unscrambled seed and
 * key material, GetScramblerHashes reduces them to m and k1, and two runs of EncryptBlocks turn
 * those into the IV and key. Each step uses the result of the one before, so the order is fixed,
 * and the same inputs give the same key for encryption and decryption.
 */
#include <cstring>

#include "config/security/blowfish_scramble.h"
#include "config/security/evp_handles_impl.h"
#include "config/security/scrambler_key_impl.h"
#include "config/security/scrambler_keys.h"
#include "config/security/security_core_impl.h"
#include "config/security/security_errors.h"
#include "config/security/wiped_data_impl.h"
#include "core/diag/safe_assert.h"

namespace {

constexpr const char* kSource = "enterprise/common/security/core/impl/scrambler_key";

[[noreturn]] void ThrowInternal(const Common::ErrorSite& site) {
  throw Security::MakeError(Security::kInternalError, MSG_SECURITY_INTERNAL_ERROR, {}, site,
                            GetOpenSslError());
}

// Whole blocks encrypted without padding: exactly `size` bytes out.
void EncryptBlocks(const EVP_CIPHER* cipher, const std::uint8_t* key, const std::uint8_t* iv,
                   const std::uint8_t* in, int size, std::uint8_t* out, const char* sizeCheck) {
  Security::CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key, iv) != 1) {
    ThrowInternal(MV_SITE("GenerateAESKey"));
  }
  // Padding would add a whole block, turning 16 bytes into 32 and 32 into 48, past the end of the
  // callers' arrays.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int written = 0;
  if (EVP_EncryptUpdate(ctx.get(), out, &written, in, size) != 1) {
    ThrowInternal(MV_SITE("GenerateAESKey"));
  }
  if (written != size) MV_SAFE_ASSERT_AT(sizeCheck, kSource);
  int tail = 0;
  // With whole blocks and no padding there is nothing left to write, so tail stays 0.
  if (EVP_EncryptFinal_ex(ctx.get(), out + written, &tail) != 1) {
    ThrowInternal(MV_SITE("GenerateAESKey"));
  }
  if (tail != 0) MV_SAFE_ASSERT_AT("tmplen == 0", kSource);
}

}  // namespace

namespace Scrambler {

// Undoes the kEncrypt pass that LoadSessionMeta applies to the seed it returns; the two directions
// must stay opposite.
FileUtils::BinaryData SessionScramblerTraits::PrepareSeed(const FileUtils::BinaryData& seed) const {
  return BlowfishScramble(seed.Data(), seed.size, ScrambleDirection::kDecrypt);
}

FileUtils::BinaryData SessionScramblerTraits::GetKeyMaterial() const {
  using Security::ScramblerKeys::kScrambledKeyMaterial;
  return BlowfishScramble(kScrambledKeyMaterial, sizeof kScrambledKeyMaterial,
                          ScrambleDirection::kDecrypt);
}

}  // namespace Scrambler

void GenerateAESKey(const Scrambler::ScramblerTraits& traits, const FileUtils::BinaryData& seed,
                    std::uint8_t (&iv)[16], std::uint8_t (&key)[32]) {
  const FileUtils::BinaryData s = traits.PrepareSeed(seed);
  const FileUtils::BinaryData t = traits.GetKeyMaterial();
  Security::WipedArray<16> m;
  Security::WipedArray<32> k1;
  GetScramblerHashes(s, t, m.bytes, k1.bytes);
  Security::WipedArray<16> iv0;
  // ECB uses no IV, hence the null.
  EncryptBlocks(EVP_aes_256_ecb(), k1.data(), nullptr, m.data(), 16, iv0.data(),
                "outl == AES_BLOCK_SIZE");
  // k1 is both the key and the 32 bytes encrypted, and the output goes straight into the caller's
  // key.
  EncryptBlocks(EVP_aes_256_cbc(), k1.data(), iv0.data(), k1.data(), 32, key,
                "outl == SHA256_DIGEST_LENGTH");
  // The IV is the second half of the finished key, so this copy has to come last.
  std::memcpy(iv, key + 16, 16);
}
