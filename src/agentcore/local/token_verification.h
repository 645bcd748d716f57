// The pieces of the local client's token verification: the key the token names, chosen
// from the identity provider's key set ("/idp/keys"), the check of the token under that
// key, and the hand-over of the token's scope entries to the caller's callback. The
// token's text never reaches a log line or an error text.
//
//   Osk::JsonWebKey key = Osk::ParseKeySet(body, kid);   // kid empty: the first key
//   Osk::MakeTokenVerifier(token, key);                   // throws when the token fails
//   Osk::VerifyScopeClaim(token, callback, context);
#pragma once

#include <picojson.h>

#include <string>

#include "agentcore/capi/osk.h"
#include "agentcore/crypto/jwt.h"

namespace Osk {

struct JsonWebKey {
  std::string kty;
  std::string n;    // modulus, base64url
  std::string e;    // public exponent, base64url
  std::string alg;  // the key's "alg" when it is a text, else "RS256"
};

// The key named `kid` of a key-set answer, or its first key when `kid` is empty. An answer
// that is not a JSON object, or whose "keys" is not an array or is empty, or whose chosen
// key lacks a text "kty", "n" or "e", is logged and throws code 4; a key that is not a
// JSON object std::runtime_error.
JsonWebKey ParseKeySet(const std::string& body, const std::string& kid);
// The first key object whose "kid" is the text `kid`; none is logged and throws code 10.
const picojson::object& FindKeyByKid(const picojson::array& keys, const std::string& kid);

// Checks the token under the key with the system clock (Jwt::Verify): a signature that
// does not verify is logged and throws code 9; the other failures leave as they are.
void MakeTokenVerifier(const Jwt::Token& token, const JsonWebKey& key);

// Hands each entry of the "scope" claim (tid, rn, rp, role; absent rn and rp as empty
// texts) to the callback, all of them, in order. Code 6 for a missing, malformed or empty
// claim or an entry without a text "tid" or "role"; code 10 when no entry is accepted.
void VerifyScopeClaim(const Jwt::Token& token, osk_scope_callback_t callback, void* context);

}  // namespace Osk
