// Owners of the cryptographic library's digest and cipher contexts.
//
//   Security::CipherContext ctx(EVP_CIPHER_CTX_new());
//   if (!ctx) ...;   // freed on every way out
#pragma once

#include <openssl/evp.h>

#include <memory>

namespace Security {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct DigestContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

}  // namespace Security
