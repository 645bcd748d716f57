// The inside of a key pair: each text in an OpenSSL memory BIO with its release, and the
// functions over those BIOs; the owners of the OpenSSL objects the area's files share.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "agentcore/crypto/rsa_key_pair.h"

namespace Osk {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using MemoryBio = std::unique_ptr<BIO, BioFree>;

template <typename T, void (*Release)(T*)>
struct Releaser {
  void operator()(T* object) const { Release(object); }
};
using KeyHandle = std::unique_ptr<EVP_PKEY, Releaser<EVP_PKEY, EVP_PKEY_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Releaser<EVP_MD_CTX, EVP_MD_CTX_free>>;

class RsaKeyPair {
 public:
  MemoryBio privateKey;
  MemoryBio publicKey;
};

// A memory BIO holding a copy of the bytes (none for length 0).
MemoryBio MakeMemoryBio(const void* bytes, std::uint32_t length);

// Stores the length of the contents as needed; copies them and returns true when they fit
// the buffer, else returns false and copies nothing.
bool ReadMemoryBio(BIO* bio, char* buffer, std::size_t length, std::size_t& needed);

}  // namespace Osk
