// JSON Web Tokens as the token verification needs them: a compact JWS of three base64url
// parts ("header.payload.signature") decoded into its header and payload objects, and the
// check of one such token: its "alg" against the one allowed name, its RSA SHA-256
// signature (PKCS #1 v1.5) against a PEM public key, and its time claims.
//
//   Osk::Jwt::Token token = Osk::Jwt::Decode(text);
//   Osk::Jwt::Verify(token, pem, "RS256", std::chrono::system_clock::now());
#pragma once

#include <picojson.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Osk {
namespace Jwt {

// The signature does not match the signed parts under the key.
class SignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Any other reason the token is refused: no "alg" or another one, a time claim that is
// not a number or not met.
class VerificationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Token {
  picojson::object header;
  picojson::object payload;
  std::string signingInput;  // the first two parts with the '.' between them, as received
  std::string signature;     // the decoded bytes of the third part
};

// Fewer than three parts throw std::invalid_argument "invalid token supplied"; a part that
// is not base64url (a fourth part included), or a header or payload that is not a JSON
// object, std::runtime_error.
Token Decode(std::string_view text);

// The header member `name` as a text; none when it is missing; a member that is not a
// text throws std::bad_cast.
std::optional<std::string> HeaderText(const Token& token, const std::string& name);

// In this order: the header's "alg" must equal `algorithm` (VerificationError); the
// signature must verify under the key (SignatureError; a key that OpenSSL cannot read
// throws RsaException); then, each only when present, "exp" must not lie before `now`,
// "iat" and "nbf" not after it, without leeway (VerificationError).
void Verify(const Token& token, const std::string& publicKeyPem, const std::string& algorithm,
            std::chrono::system_clock::time_point now);

}  // namespace Jwt
}  // namespace Osk
