/*
 * Splits a compact token into its parts and checks it against a public key and a clock. Decode
 * only parses: what it returns is unproven until Verify has returned without throwing. Verify goes
 * from the algorithm name to the signature and then to the time claims, and the first check that
 * fails ends it with an exception. Failures inside OpenSSL are reported as RsaException, apart
 * from a signature that simply does not match.
 */
#include "agentcore/crypto/jwt.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <typeinfo>

#include "agentcore/crypto/base64_text.h"
#include "agentcore/crypto/rsa_key_pair.h"
#include "agentcore/crypto/rsa_key_pair_impl.h"
#include "agentcore/util/json_fields.h"

namespace Osk {
namespace Jwt {
namespace {

picojson::object DecodeObject(std::string_view part, const char* what) {
  picojson::value value;
  const std::string error = ReadJson(value, Base64UrlDecode(part));
  // Valid JSON of another kind, such as an array or a number, is refused here, since the callers
  // look up members by name.
  if (!error.empty() || !value.is<picojson::object>()) {
    throw std::runtime_error(std::string("the token's ") + what + " is not a JSON object");
  }
  return value.get<picojson::object>();
}

KeyHandle ReadPublicKey(const std::string& pem) {
  // The BIO reads straight from the memory of pem without copying it, so pem must outlive the BIO;
  // both last until the key has been parsed.
  MemoryBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw RsaException();
  KeyHandle key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) throw RsaException();
  return key;
}

// True when the signature verifies; OpenSSL's reason for a mismatch is not kept.
bool SignatureMatches(const Token& token, const std::string& publicKeyPem) {
  const KeyHandle key = ReadPublicKey(publicKeyPem);
  DigestContext context(EVP_MD_CTX_new());
  // A failure while setting up says nothing about the signature, so it throws instead of counting
  // as a mismatch. The null test comes first because the calls after it use the context.
  if (!context ||
      EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestVerifyUpdate(context.get(), token.signingInput.data(), token.signingInput.size()) !=
          1) {
    throw RsaException();
  }
  const auto* signature = reinterpret_cast<const unsigned char*>(token.signature.data());
  // A negative result, which reports an error during the check, counts as a mismatch just as 0
  // does.
  const bool matches = EVP_DigestVerifyFinal(context.get(), signature, token.signature.size()) == 1;
  // Errors left in the thread's queue could be reported by a later RsaException for an unrelated
  // call.
  if (!matches) ERR_clear_error();
  return matches;
}

// The NumericDate claim in seconds; none when it is missing.
std::optional<double> DateClaim(const picojson::object& payload, const char* name) {
  const auto found = payload.find(name);
  if (found == payload.end()) return std::nullopt;
  if (!found->second.is<double>()) {
    throw VerificationError(std::string("the token's claim \"") + name + "\" is not a number");
  }
  return found->second.get<double>();
}

void CheckTimes(const picojson::object& payload, std::chrono::system_clock::time_point now) {
  // NumericDate and system_clock both count from the Unix epoch. The fraction is kept: with "exp"
  // at 1000, a clock at 1000.5 is past it.
  const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  const std::optional<double> expires = DateClaim(payload, "exp");
  if (expires && seconds > *expires) throw VerificationError("the token has expired");
  const std::optional<double> issued = DateClaim(payload, "iat");
  if (issued && seconds < *issued) throw VerificationError("the token is issued in the future");
  const std::optional<double> notBefore = DateClaim(payload, "nbf");
  if (notBefore && seconds < *notBefore) throw VerificationError("the token is not valid yet");
}

}  // namespace

Token Decode(std::string_view text) {
  // For "aa.bb.cc" the dots are at 2 and 5: the header is "aa", the payload "bb", the signing
  // input "aa.bb" and the signature text "cc".
  const std::size_t first = text.find('.');
  const std::size_t second =
      first == std::string_view::npos ? std::string_view::npos : text.find('.', first + 1);
  if (second == std::string_view::npos) throw std::invalid_argument("invalid token supplied");
  Token token;
  token.header = DecodeObject(text.substr(0, first), "header");
  token.payload = DecodeObject(text.substr(first + 1, second - first - 1), "payload");
  // The signature covers these exact characters. Encoding the parsed objects again could change
  // spacing or member order and break the match.
  token.signingInput = std::string(text.substr(0, second));
  token.signature = Base64UrlDecode(text.substr(second + 1));
  return token;
}

std::optional<std::string> HeaderText(const Token& token, const std::string& name) {
  const auto found = token.header.find(name);
  if (found == token.header.end()) return std::nullopt;
  if (!found->second.is<std::string>()) throw std::bad_cast();
  return found->second.get<std::string>();
}

void Verify(const Token& token, const std::string& publicKeyPem, const std::string& algorithm,
            std::chrono::system_clock::time_point now) {
  const auto alg = token.header.find("alg");
  if (alg == token.header.end() || !alg->second.is<std::string>()) {
    throw VerificationError("the token names no algorithm");
  }
  // The caller fixes the algorithm and the token must agree. The name is only compared;
  // SignatureMatches uses SHA-256 whatever it says.
  if (alg->second.get<std::string>() != algorithm) {
    throw VerificationError("the token's algorithm is not the allowed one (" + algorithm + ")");
  }
  if (!SignatureMatches(token, publicKeyPem)) {
    throw SignatureError("failed to verify signature: the signature does not match the key");
  }
  // The times come last, so the claims are read from a payload whose signature has already
  // matched.
  CheckTimes(token.payload, now);
}

}  // namespace Jwt
}  // namespace Osk
