// Signatures, the client assertion and public keys from JSON Web Key components.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <random>
#include <string>

#include "agentcore/crypto/base64_text.h"
#include "agentcore/crypto/rsa_key_pair_impl.h"

namespace Osk {
namespace {

// Makes a C release function part of the deleter's type, so a handle stores nothing but its
// pointer. unique_ptr skips the deleter for null, which lets the functions below test a handle
// after creating it and throw without further cleanup.
template <typename T, void (*Release)(T*)>
struct Releaser {
  void operator()(T* object) const { Release(object); }
};
using KeyHandle = std::unique_ptr<EVP_PKEY, Releaser<EVP_PKEY, EVP_PKEY_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Releaser<EVP_MD_CTX, EVP_MD_CTX_free>>;
using BigNumber = std::unique_ptr<BIGNUM, Releaser<BIGNUM, BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Releaser<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Releaser<OSSL_PARAM, OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Releaser<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;

// A key file holds no passphrase here; asking for one would wait on the terminal.
int NoPassphrase(char*, int, int, void*) { return -1; }

// Parses the PEM text anew for each signature and hands the key to the caller. An encrypted key
// ends as RsaException, because NoPassphrase answers -1.
KeyHandle ReadPrivateKey(const RsaKeyPair& pair) {
  char* text = nullptr;
  // The pointer leads into the pair's own BIO and nothing is copied, so the pair must stay alive
  // and unchanged while the view is read.
  const long size = BIO_get_mem_data(pair.privateKey.get(), &text);
  // A read-only view, so that the pair keeps its text for later signatures and copies.
  MemoryBio view(BIO_new_mem_buf(text, static_cast<int>(size)));
  if (!view) throw RsaException();
  KeyHandle key(PEM_read_bio_PrivateKey(view.get(), nullptr, NoPassphrase, nullptr));
  if (!key) throw RsaException();
  return key;
}

// Reads the bytes as an unsigned number, most significant byte first: 01 00 01 becomes 65537. No
// bytes at all give 0.
BigNumber BigNumberOf(const std::string& bytes) {
  BigNumber number(BN_new());
  if (!number) throw RsaException();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (BN_bin2bn(data, static_cast<int>(bytes.size()), number.get()) == nullptr) {
    throw RsaException();
  }
  return number;
}

// Builds a public-only key from its two numbers. The builder keeps references to n and e until
// OSSL_PARAM_BLD_to_param runs, so both must live at least that long.
KeyHandle PublicKeyOf(const BIGNUM* n, const BIGNUM* e) {
  ParamBuilder builder(OSSL_PARAM_BLD_new());
  if (!builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n) != 1 ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e) != 1) {
    throw RsaException();
  }
  Params params(OSSL_PARAM_BLD_to_param(builder.get()));
  KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0) throw RsaException();
  // Starts as null so that EVP_PKEY_fromdata allocates the key; ownership passes to the handle on
  // return.
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) < 1) {
    throw RsaException();
  }
  return KeyHandle(key);
}

}  // namespace

// No padding mode is set, so OpenSSL's default for RSA keys, PKCS #1 v1.5, applies.
std::string SignWithRsaSha256(const RsaKeyPair& pair, const std::string& text) {
  KeyHandle key = ReadPrivateKey(pair);
  DigestContext context(EVP_MD_CTX_new());
  if (!context) throw RsaException();
  const EVP_MD* digest = EVP_get_digestbyname("SHA256");
  if (digest == nullptr) throw RsaException();
  if (EVP_DigestInit_ex(context.get(), digest, nullptr) != 1 ||
      EVP_DigestSignInit(context.get(), nullptr, digest, nullptr, key.get()) != 1 ||
      EVP_DigestSignUpdate(context.get(), text.data(), text.size()) != 1) {
    throw RsaException();
  }
  std::size_t length = 0;
  // With a null buffer this call only reports the room needed and leaves the digest open for the
  // real one below. A 2048-bit key needs 256 bytes.
  if (EVP_DigestSignFinal(context.get(), nullptr, &length) != 1 || length == 0) {
    throw RsaException();
  }
  std::string signature(length, '\0');
  // Goes in as the size of the buffer and comes back as the bytes written; a difference would
  // leave padding zeros in the signature.
  std::size_t written = length;
  auto* out = reinterpret_cast<unsigned char*>(signature.data());
  if (EVP_DigestSignFinal(context.get(), out, &written) != 1 || written != length) {
    throw RsaException();
  }
  return signature;
}

std::string BuildClientAssertion(const std::string& unit, const RsaKeyPair& pair) {
  std::random_device source("default");
  std::uniform_int_distribution<int> numbers(1, 65535);
  // The signature covers this plain text, not its Base64 form. Unit "a" with number 1 gives "a:1",
  // which is sent as "YTox" before the dot. Standard Base64 has no dot, so the first one ends the
  // payload.
  const std::string payload = unit + ":" + std::to_string(numbers(source));
  return Base64Encode(payload) + "." + Base64Encode(SignWithRsaSha256(pair, payload));
}

std::string MakeRsaPublicKeyPem(const std::string& n, const std::string& e) {
  const BigNumber modulus = BigNumberOf(Base64UrlDecode(n));
  const BigNumber exponent = BigNumberOf(Base64UrlDecode(e));
  const KeyHandle key = PublicKeyOf(modulus.get(), exponent.get());
  MemoryBio out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_PUBKEY(out.get(), key.get()) != 1) throw RsaException();
  // The text belongs to the BIO and has no closing zero, so it is copied by its size before the
  // BIO is freed.
  char* text = nullptr;
  const long size = BIO_get_mem_data(out.get(), &text);
  return std::string(text, static_cast<std::size_t>(size));
}

}  // namespace Osk
