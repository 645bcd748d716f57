/*
 * Checks a token in stages, with OskClient::VerifyAuthToken as the driver: fetch the key set,
 * decode the token, pick the key by the header's "kid", verify the token under it, and only then
 * show the scope entries to the callback. A stage reports failure by throwing, so returning
 * normally is the only sign of success. The order matters, because the callback must not see
 * claims of a token that has not been verified. The helpers pass references into the parsed JSON,
 * which its owner must keep alive.
 */
#include "agentcore/local/token_verification.h"

#include <chrono>

#include "agentcore/crypto/rsa_key_pair.h"
#include "agentcore/error/error_codes.h"
#include "agentcore/error/osk_exception.h"
#include "agentcore/error/osk_log.h"
#include "agentcore/local/osk_client.h"
#include "agentcore/local/osk_requests.h"
#include "agentcore/util/json_fields.h"
#include "agentcore/util/masked_body.h"

namespace Osk {
namespace {

// The exception carries no text, so callers log the cause first. They also rely on this not
// returning: the lines after their checks use the value just found to be missing or of the wrong
// type.
[[noreturn]] void BadKeySet() { throw OskErrorException(Code::kBadResponse, std::string()); }

// The result refers into `value`, which must outlive it. A mismatch leaves as std::runtime_error,
// without a log line or an error code.
const picojson::object& AsObject(const picojson::value& value, const char* what) {
  if (!value.is<picojson::object>())
    throw std::runtime_error(std::string(what) + " is not an object");
  return value.get<picojson::object>();
}

// The scope claim's entries; the failures of a claim that is not a non-empty array.
const picojson::array& ScopeEntries(const picojson::object& payload) {
  const auto scope = payload.find("scope");
  if (scope == payload.end()) {
    FailWithContext("", "Token doesn't contain scope claim", Code::kInvalidArgument);
  }
  // Null is tested before the array check because it fails differently: as std::logic_error, not
  // as the malformed-claim error with code 6.
  if (scope->second.is<picojson::null>()) throw std::logic_error("invalid type");
  if (!scope->second.is<picojson::array>()) {
    FailWithContext("", "Token's scope claim is malformed", Code::kInvalidArgument);
  }
  const picojson::array& entries = scope->second.get<picojson::array>();
  if (entries.empty()) FailWithContext("", "Token's scope is empty", Code::kInvalidArgument);
  return entries;
}

}  // namespace

JsonWebKey ParseKeySet(const std::string& body, const std::string& kid) {
  // Owns the whole parsed tree; the references and text pointers below point into it, so the
  // returned key must hold copies.
  picojson::value value;
  const std::string error = ReadJson(value, body);
  // Both tests are needed: "[]" parses without an error yet is not an object, and is then logged
  // with an empty error text.
  if (!error.empty() || !value.is<picojson::object>()) {
    OskLog(kLogError, "can't parse json '", QuoteAnswer(body, false), "': ", error);
    BadKeySet();
  }
  const picojson::object& set = value.get<picojson::object>();
  const auto keys = set.find("keys");
  if (keys == set.end() || !keys->second.is<picojson::array>()) {
    OskLog(kLogError, "can't parse keys part in json '", QuoteAnswer(body, false), "'");
    BadKeySet();
  }
  const picojson::array& array = keys->second.get<picojson::array>();
  if (array.empty()) {
    OskLog(kLogError, "There are no any key in response: ", QuoteAnswer(body, false));
    BadKeySet();
  }
  // With keys "a" and "b", kid "b" picks the second, while an empty kid picks the first whatever
  // its own "kid" says.
  const picojson::object& key =
      kid.empty() ? AsObject(array.front(), "a key") : FindKeyByKid(array, kid);
  const std::string* kty = FindText(key, "kty");
  const std::string* n = FindText(key, "n");
  const std::string* e = FindText(key, "e");
  if (kty == nullptr || n == nullptr || e == nullptr) {
    OskLog(kLogError, "can't parse keys json '", QuoteAnswer(body, false), "'");
    BadKeySet();
  }
  const std::string* alg = FindText(key, "alg");
  // The algorithm is taken from the key set, not from the token's header, and is what
  // MakeTokenVerifier hands to Jwt::Verify.
  return {*kty, *n, *e, alg != nullptr ? *alg : "RS256"};
}

const picojson::object& FindKeyByKid(const picojson::array& keys, const std::string& kid) {
  // Keys without a text "kid" are skipped and the first of duplicates wins. An element that is not
  // an object throws only when it stands before the match, since later ones are not looked at.
  for (const picojson::value& element : keys) {
    const picojson::object& key = AsObject(element, "a key");
    const std::string* id = FindText(key, "kid");
    if (id != nullptr && *id == kid) return key;
  }
  OskLog(kLogError, "Key for token with kid ", kid, " not found in keys");
  throw OskErrorException(Code::kTokenVerificationFailed, std::string());
}

void MakeTokenVerifier(const Jwt::Token& token, const JsonWebKey& key) {
  // Built outside the try block, so a failure to form the key keeps its own type and is not
  // reported as a bad signature.
  const std::string pem = MakeRsaPublicKeyPem(key.n, key.e);
  try {
    Jwt::Verify(token, pem, key.alg, std::chrono::system_clock::now());
  } catch (const Jwt::SignatureError& e) {
    OskLog(kLogError, e.what());
    throw OskErrorException(Code::kBadTokenSignature, std::string());
  }
}

void VerifyScopeClaim(const Jwt::Token& token, osk_scope_callback_t callback, void* context) {
  bool accepted = false;
  // The loop does not stop at an accepted entry: with answers 0, 1, 0 the callback runs three
  // times and the token passes. A malformed entry still throws, even after an earlier one was
  // accepted.
  for (const picojson::value& value : ScopeEntries(token.payload)) {
    const picojson::object& entry = AsObject(value, "a scope entry");
    const std::string* tid = FindText(entry, "tid");
    const std::string* role = FindText(entry, "role");
    if (tid == nullptr || role == nullptr) {
      FailWithContext("", "Can't parse jwt's scope", Code::kInvalidArgument);
    }
    // These copies live for one turn of the loop, so the callback must copy any text it wants to
    // keep.
    const std::string rn = TextOrEmpty(entry, "rn");
    const std::string rp = TextOrEmpty(entry, "rp");
    if (callback(tid->c_str(), rn.c_str(), rp.c_str(), role->c_str(), context) != 0) {
      accepted = true;
    }
  }
  if (!accepted) {
    FailWithContext("", "Token's scope verification failed", Code::kTokenVerificationFailed);
  }
}

void OskClient::VerifyAuthToken(const char* token, std::size_t length,
                                osk_scope_callback_t callback, void* context) {
  // The key set is fetched before the token is decoded, so a failed exchange is reported even when
  // the token is malformed too.
  const std::string keys = Exchange(&BuildKeysRequest);
  const Jwt::Token decoded = Jwt::Decode(std::string_view(token, length));
  // A header without "kid" becomes the empty text, which ParseKeySet takes as a request for the
  // first key.
  const std::string kid = Jwt::HeaderText(decoded, "kid").value_or(std::string());
  const JsonWebKey key = ParseKeySet(keys, kid);
  MakeTokenVerifier(decoded, key);
  // Without a callback the scope claim is not examined, so a token lacking one passes.
  if (callback != nullptr) VerifyScopeClaim(decoded, callback, context);
}

}  // namespace Osk
