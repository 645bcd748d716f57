// The inside of a key pair: each text in an OpenSSL memory BIO with its release, and the
// functions over those BIOs.
#pragma once

#include <openssl/bio.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "agentcore/crypto/rsa_key_pair.h"

namespace Osk {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using MemoryBio = std::unique_ptr<BIO, BioFree>;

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
