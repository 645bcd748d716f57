/*
 * Draws random bytes from OpenSSL into a buffer that is wiped when freed, with a throwing form and
 * one that hands the error back.
 */
#include <openssl/rand.h>

#include <climits>

#include "config/security/security_core_impl.h"
#include "config/security/security_errors.h"
#include "config/security/wiped_data_impl.h"

namespace {

constexpr const char* kSource = "enterprise/common/security/core/impl/crypto_rand";

}  // namespace

FileUtils::BinaryData RandBytes(std::size_t length) {
  if (!SecurityCoreIsInitialized()) {
    throw Security::MakeError(Security::kNotInitialized, MSG_SECURITY_NOT_INITIALIZED,
                              MV_SITE("RandBytes"));
  }
  // The generator takes the count as an int: a larger one is refused, not truncated.
  if (length == 0 || length > static_cast<std::size_t>(INT_MAX)) {
    throw Security::MakeError(Security::kInvalidArgument, MSG_SECURITY_INVALID_ARGUMENT,
                              MV_SITE("RandBytes"));
  }
  FileUtils::BinaryData bytes = Security::AllocateWiped(length);
  // RAND_bytes reports failure as 0 or -1, so anything but 1 must be refused; testing for zero
  // alone would let unfilled bytes through.
  if (RAND_bytes(bytes.bytes.get(), static_cast<int>(length)) != 1) {
    const Common::Error cause = GetOpenSslError();
    throw Security::MakeError(Security::kRandomFailed, MSG_SECURITY_RANDOM_FAILED,
                              {cause.Message()}, MV_SITE("RandBytes"), cause);
  }
  return bytes;
}

// On failure buffer keeps its old contents. On success error is not touched, so the caller must
// pass it in cleared.
void RandBytesNoThrow(std::size_t length, FileUtils::BinaryData& buffer, Common::Error& error) {
  try {
    buffer = RandBytes(length);
  } catch (const Common::Error& e) {
    error = e;
  }
}
