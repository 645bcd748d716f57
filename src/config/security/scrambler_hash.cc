/*
 * Computes the two digests from which the session key is derived. The first pass is MD5 over s
 * then t, giving m; the second is SHA-256 over s, t and m, giving k1. The MD5 must be finished
 * first because its result is input to the second pass. Both outputs are written into the caller's
 * arrays.
 */
#include <openssl/crypto.h>

#include "config/security/evp_handles_impl.h"
#include "config/security/scrambler_key_impl.h"
#include "config/security/security_core_impl.h"
#include "config/security/security_errors.h"
#include "core/crypto/md5.h"
#include "core/diag/safe_assert.h"

namespace {

constexpr const char* kSource = "enterprise/common/security/core/impl/scrambler_hash";

[[noreturn]] void ThrowInternal(const Common::ErrorSite& site) {
  throw Security::MakeError(Security::kInternalError, MSG_SECURITY_INTERNAL_ERROR, {}, site,
                            GetOpenSslError());
}

void Update(EVP_MD_CTX* md, const FileUtils::BinaryData& data, const Common::ErrorSite& site) {
  if (EVP_DigestUpdate(md, data.Data(), data.size) != 1) ThrowInternal(site);
}

}  // namespace

void GetScramblerHashes(const FileUtils::BinaryData& s, const FileUtils::BinaryData& t,
                        std::uint8_t (&m)[16], std::uint8_t (&k1)[32]) {
  Md5Context md5;
  Md5Init(md5);
  if (s.size != 0) Md5Update(md5, s.Data(), s.size);
  if (t.size != 0) Md5Update(md5, t.Data(), t.size);
  Md5Final(md5, m);
  // md5 holds state computed from the key inputs.
  OPENSSL_cleanse(&md5, sizeof md5);  // the final clearing of a dead context may be dropped

  Security::DigestContext md(EVP_MD_CTX_new());
  if (!md) {
    MV_SAFE_ASSERT_AT("mdctx.get()", kSource);
    ThrowInternal(MV_SITE("GetScramblerHashes"));
  }
  if (EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1) {
    ThrowInternal(MV_SITE("GetScramblerHashes"));
  }
  // The order s, t, m is part of the key derivation: changing it gives another key, and data
  // already encrypted could no longer be decrypted.
  Update(md.get(), s, MV_SITE("GetScramblerHashes"));
  Update(md.get(), t, MV_SITE("GetScramblerHashes"));
  if (EVP_DigestUpdate(md.get(), m, sizeof m) != 1) ThrowInternal(MV_SITE("GetScramblerHashes"));
  unsigned int length = 0;
  EVP_DigestFinal_ex(md.get(), k1, &length);
}
