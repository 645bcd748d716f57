/*
 * Carries out a session's operations on its stored seed by joining the cipher with the container
 * format. Encrypt encrypts first and then wraps the ciphertext; Decrypt unwraps and verifies
 * before it decrypts. Both pass seed_ on in scrambled form, since SessionScramblerTraits
 * unscrambles it itself.
 */
#include <cstring>

#include "config/security/scrambler_key_impl.h"
#include "config/security/scrambler_meta_impl.h"
#include "config/security/scrambler_session_impl.h"
#include "config/security/security_errors.h"
#include "config/security/wiped_data_impl.h"

namespace {

constexpr const char* kSource = "enterprise/common/security/core/impl/scrambler_session";

}  // namespace

namespace Scrambler::Impl {

FileUtils::BinaryData ScramblerSessionImpl::GetSeed(std::uint64_t n) const {
  // With a 128-byte seed, n may be 1 to 128. The bytes returned are the first n of the seed as
  // stored, still scrambled.
  if (n == 0 || n > seed_.size) {
    throw Security::MakeError(Security::kUnsupportedBufferSize,
                              MSG_SECURITY_UNSUPPORTED_BUFFER_SIZE, {Security::Decimal(n)},
                              MV_SITE("GetSeed"));
  }
  FileUtils::BinaryData part = Security::AllocateWiped(n);
  std::memcpy(part.bytes.get(), seed_.Data(), n);
  return part;
}

FileUtils::BinaryData ScramblerSessionImpl::Encrypt(const std::uint8_t* bytes,
                                                    std::uint64_t size) const {
  const SessionScramblerTraits traits;
  return MakeDataContainer(EncryptDataImpl(traits, seed_, bytes, size));
}

FileUtils::BinaryData ScramblerSessionImpl::Decrypt(const std::uint8_t* bytes,
                                                    std::uint64_t size) const {
  // A container with a wrong method or MD5 throws here, before any key is derived.
  const FileUtils::BinaryData ciphertext = OpenDataContainer(bytes, size);
  const SessionScramblerTraits traits;
  return DecryptDataImpl(traits, seed_, ciphertext.Data(), ciphertext.size);
}

}  // namespace Scrambler::Impl
