// RSA key pairs of the agent-core client: the PEM texts of a private key and its public
// key, made from bytes or read from the service's "shared.prv" and "shared.pub"; RSA
// SHA-256 signatures (PKCS #1 v1.5), the client assertion "<Base64 payload>.<Base64
// signature>" over "<unit>:<1-65535>", and the PEM public key of a JSON Web Key.
//
//   Osk::RsaKeyPairHandle pair = Osk::LoadSharedKeyPair(directory);
//   std::string assertion = Osk::BuildClientAssertion("installer", *pair);
//
// OpenSSL failures throw RsaException with OpenSSL's text of the thread's last error.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace Osk {

class RsaException : public std::exception {
 public:
  // The message is OpenSSL's text of the most recent error queued for this thread.
  RsaException();
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class RsaKeyPair;

// Releases the pair; nothing for null.
void FreeRsaKeyPair(RsaKeyPair* pair);

struct RsaKeyPairFree {
  void operator()(RsaKeyPair* pair) const { FreeRsaKeyPair(pair); }
};
using RsaKeyPairHandle = std::unique_ptr<RsaKeyPair, RsaKeyPairFree>;

// A pair holding copies of the two texts; their contents are not examined here.
RsaKeyPairHandle MakeRsaKeyPair(const void* privateKey, std::uint32_t privateLength,
                                const void* publicKey, std::uint32_t publicLength);
RsaKeyPairHandle CopyRsaKeyPair(const RsaKeyPair& pair);
// directory + "/shared.prv" and directory + "/shared.pub"; a file that cannot be opened
// throws std::ios_base::failure.
RsaKeyPairHandle LoadSharedKeyPair(const std::string& directory);

// The signature bytes of the text with the pair's private key (RSA, SHA-256).
std::string SignWithRsaSha256(const RsaKeyPair& pair, const std::string& text);
// A fresh random number from 1 to 65535 for each assertion; standard Base64, not a JWT.
std::string BuildClientAssertion(const std::string& unit, const RsaKeyPair& pair);

// The SubjectPublicKeyInfo PEM of the RSA key with modulus n and exponent e (base64url,
// as a JSON Web Key gives them); text that is not base64url throws std::runtime_error.
std::string MakeRsaPublicKeyPem(const std::string& n, const std::string& e);

}  // namespace Osk
