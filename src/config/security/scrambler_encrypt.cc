/*
 * Encrypts and decrypts a session's data with AES-256-CBC, under a key and IV that GenerateAESKey
 * derives again from the seed for each call. Encryption puts a block holding the length in front
 * of the data and lets the library pad the end. Decryption turns the library's padding check off,
 * reads the length back, and has LayoutHolds compare the rest with what encryption would have
 * written. The length must be range-checked before LayoutHolds runs, because its arithmetic relies
 * on that.
 */
#include <climits>
#include <cstring>

#include "config/security/evp_handles_impl.h"
#include "config/security/scrambler_key_impl.h"
#include "config/security/security_core_impl.h"
#include "config/security/security_errors.h"
#include "config/security/wiped_data_impl.h"
#include "core/diag/safe_assert.h"

namespace {

constexpr const char* kSource = "enterprise/common/security/core/impl/scrambler_encrypt";
constexpr std::uint64_t kBlock = 16;

// Takes the cause from OpenSSL's error queue, so it is meant for use right after a failed library
// call.
[[noreturn]] void ThrowCipher(std::uint32_t code, MessageId message,
                              const Common::ErrorSite& site) {
  throw Security::MakeError(code, message, {}, site, GetOpenSslError());
}

[[noreturn]] void ThrowSize(std::uint64_t size, const Common::ErrorSite& site) {
  throw Security::MakeError(Security::kUnsupportedBufferSize, MSG_SECURITY_UNSUPPORTED_BUFFER_SIZE,
                            {Security::Decimal(size)}, site);
}

// One block for the length, the data, and 1 to 16 padding bytes. 5 bytes give 0 + 32 = 32 (16 + 5
// + 11); 16 bytes give 16 + 32 = 48, as whole blocks still get a full block of padding.
std::uint64_t CiphertextSize(std::uint64_t size) { return kBlock * (size / kBlock) + 2 * kBlock; }

// Block 0 must hold 12 zero bytes after the length, and the padding must be what the
// encryption writes for that length; anything else means a key that is not the data's.
bool LayoutHolds(const std::uint8_t* plain, std::uint64_t size, std::uint64_t length) {
  for (std::uint64_t i = 4; i < kBlock; ++i) {
    if (plain[i] != 0) return false;
  }
  // The caller has checked length <= size - kBlock, so this can't wrap. Size 32 with length 5
  // gives 11, and bytes 21 to 31 must each be 11; length 16 gives 0 and is refused.
  const std::uint64_t padding = size - kBlock - length;
  if (padding < 1 || padding > kBlock) return false;
  for (std::uint64_t i = size - padding; i < size; ++i) {
    if (plain[i] != padding) return false;
  }
  return true;
}

}  // namespace

FileUtils::BinaryData EncryptDataImpl(const Scrambler::ScramblerTraits& traits,
                                      const FileUtils::BinaryData& seed, const std::uint8_t* data,
                                      std::uint64_t size) {
  // More could be encrypted, but never decrypted again.
  if (size > kMaxProtectedSize) ThrowSize(size, MV_SITE("EncryptDataImpl"));
  Security::WipedArray<16> iv;
  Security::WipedArray<32> key;
  GenerateAESKey(traits, seed, iv.bytes, key.bytes);

  FileUtils::BinaryData out;
  out.size = CiphertextSize(size);
  out.bytes.reset(new std::uint8_t[out.size]());
  Security::CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1) {
    ThrowCipher(Security::kEncryptFailed, MSG_SECURITY_ENCRYPT_FAILED, MV_SITE("EncryptDataImpl"));
  }
  std::uint8_t block0[kBlock] = {};
  // Little-endian: size 0x1234 is stored as 34 12 00 00. The size limit above keeps the value
  // within four bytes.
  for (int i = 0; i < 4; ++i) block0[i] = static_cast<std::uint8_t>(size >> (8 * i));
  int written = 0;
  if (EVP_EncryptUpdate(ctx.get(), out.bytes.get(), &written, block0, kBlock) != 1) {
    ThrowCipher(Security::kEncryptFailed, MSG_SECURITY_ENCRYPT_FAILED, MV_SITE("EncryptDataImpl"));
  }
  std::uint64_t offset = static_cast<std::uint64_t>(written);
  // Empty input skips this call, leaving written at the 16 of the first block; that is why 0 is
  // added to offset below in that case.
  if (size != 0 && EVP_EncryptUpdate(ctx.get(), out.bytes.get() + offset, &written, data,
                                     static_cast<int>(size)) != 1) {
    ThrowCipher(Security::kEncryptFailed, MSG_SECURITY_ENCRYPT_FAILED, MV_SITE("EncryptDataImpl"));
  }
  offset += size != 0 ? static_cast<std::uint64_t>(written) : 0;
  if (EVP_EncryptFinal_ex(ctx.get(), out.bytes.get() + offset, &written) != 1) {
    ThrowCipher(Security::kEncryptFailed, MSG_SECURITY_ENCRYPT_FAILED, MV_SITE("EncryptDataImpl"));
  }
  if (offset + static_cast<std::uint64_t>(written) != out.size) {
    MV_SAFE_ASSERT_AT("offset + tmplen == encryptedDataSize", kSource);
  }
  return out;
}

FileUtils::BinaryData DecryptDataImpl(const Scrambler::ScramblerTraits& traits,
                                      const FileUtils::BinaryData& seed,
                                      const std::uint8_t* ciphertext, std::uint64_t size) {
  // The upper limit exists because EVP_DecryptUpdate takes its length as an int. A single block
  // gets past this check but fails later: its length could only be 0, which leaves no room for
  // padding.
  if (size < kBlock || size % kBlock != 0 || size > static_cast<std::uint64_t>(INT_MAX)) {
    ThrowSize(size, MV_SITE("DecryptDataImpl"));
  }
  Security::WipedArray<16> iv;
  Security::WipedArray<32> key;
  GenerateAESKey(traits, seed, iv.bytes, key.bytes);

  Security::CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1) {
    ThrowCipher(Security::kDecryptFailed, MSG_SECURITY_DECRYPT_FAILED, MV_SITE("DecryptDataImpl"));
  }
  // With padding on, the library would hold the last block back until a final call. With it off,
  // the one update below returns every block, padding included, for LayoutHolds to examine.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  const FileUtils::BinaryData plain = Security::AllocateWiped(size);
  int written = 0;
  if (EVP_DecryptUpdate(ctx.get(), plain.bytes.get(), &written, ciphertext,
                        static_cast<int>(size)) != 1) {
    ThrowCipher(Security::kDecryptFailed, MSG_SECURITY_DECRYPT_FAILED, MV_SITE("DecryptDataImpl"));
  }
  if (static_cast<std::uint64_t>(written) != size) {
    MV_SAFE_ASSERT_AT("static_cast<std::size_t>(outl) == encryptedDataSize", kSource);
  }
  const std::uint8_t* p = plain.Data();
  const std::uint64_t length = std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 |
                               std::uint64_t{p[2]} << 16 | std::uint64_t{p[3]} << 24;
  // A wrong key yields an arbitrary length word, so it can surface here as an unsupported size and
  // not as a decryption failure.
  if (length > kMaxProtectedSize || length > size - kBlock) {
    ThrowSize(length, MV_SITE("DecryptDataImpl"));
  }
  if (!LayoutHolds(p, size, length)) {
    // The library reported no failure here, so no OpenSSL cause is attached.
    throw Security::MakeError(Security::kDecryptFailed, MSG_SECURITY_DECRYPT_FAILED,
                              MV_SITE("DecryptDataImpl"));
  }
  FileUtils::BinaryData result = Security::AllocateWiped(length);
  if (length != 0) std::memcpy(result.bytes.get(), p + kBlock, length);
  return result;
}
