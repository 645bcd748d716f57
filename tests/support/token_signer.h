// Signed JSON Web Tokens for the tests of the token verification: an RSA key made by the
// openssl command, its JSON Web Key (modulus and exponent as base64url) for the key set a
// fake serves, and compact tokens ("header.payload.signature", RS256) signed with it over
// the header and payload texts given. Header only: the including test links mv_agentcore
// and jsoncpp.
//
//   test_support::TokenSigner signer(dir.path());
//   service.Set("keys", signer.KeySet({signer.Jwk("k1")}));
//   std::string token = signer.Sign(R"({"alg":"RS256","kid":"k1"})", R"({"scope":[]})");
#pragma once

#include <json/json.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "agentcore/crypto/base64_text.h"
#include "agentcore/crypto/rsa_key_pair.h"
#include "files/linux/shell_quote.h"
#include "support/rsa_key_files.h"

namespace test_support {

class TokenSigner {
 public:
  explicit TokenSigner(const std::string& dir)
      : dir_(dir), keys_(dir), modulus_(ReadModulus(keys_.privateFile)) {}

  // {"kty": "RSA", "kid": kid, "n": ..., "e": "AQAB"}, with "alg" when one is given.
  Json::Value Jwk(const std::string& kid, const std::string& alg = "") const {
    Json::Value key(Json::objectValue);
    key["kty"] = "RSA";
    if (!kid.empty()) key["kid"] = kid;
    key["n"] = Osk::Base64UrlEncode(modulus_);
    key["e"] = "AQAB";  // 65537, openssl's exponent
    if (!alg.empty()) key["alg"] = alg;
    return key;
  }
  static Json::Value KeySet(const std::vector<Json::Value>& keys) {
    Json::Value set(Json::objectValue);
    set["keys"] = Json::Value(Json::arrayValue);
    for (const Json::Value& key : keys) set["keys"].append(key);
    return set;
  }

  // The token of the two JSON texts, signed with the key.
  std::string Sign(const std::string& header, const std::string& payload) const {
    const std::string input = Osk::Base64UrlEncode(header) + "." + Osk::Base64UrlEncode(payload);
    const Osk::RsaKeyPairHandle pair = Osk::LoadSharedKeyPair(dir_);
    return input + "." + Osk::Base64UrlEncode(Osk::SignWithRsaSha256(*pair, input));
  }

 private:
  // The modulus bytes, from "Modulus=<hex>" of the openssl command.
  static std::string ReadModulus(const std::string& privateFile) {
    const std::string out =
        RunOpenssl("openssl rsa -in " + ShellQuote(privateFile) + " -noout -modulus");
    const std::string hex =
        out.substr(out.find('=') + 1, out.find_last_not_of("\r\n") - out.find('='));
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
      bytes.push_back(static_cast<char>(std::strtol(hex.substr(at, 2).c_str(), nullptr, 16)));
    }
    return bytes;
  }

  std::string dir_;
  RsaKeyFiles keys_;
  std::string modulus_;
};

}  // namespace test_support
