// The JSON Web Tokens of the token verification and the random agent identifiers: tokens
// signed by a key the openssl command made, checked at a fixed instant.
#include "agentcore/crypto/jwt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <typeinfo>

#include "agentcore/crypto/base64_text.h"
#include "agentcore/crypto/random_uuid.h"
#include "agentcore/crypto/rsa_key_pair.h"
#include "support/temp_dir.h"
#include "support/token_signer.h"

namespace {

using Clock = std::chrono::system_clock;

constexpr std::int64_t kNow = 1'700'000'000;

Clock::time_point At(double seconds) {
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

class JwtTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test_support::TempDir;
    signer_ = new test_support::TokenSigner(dir_->path());
    const Json::Value key = signer_->Jwk("k1");
    pem_ = new std::string(Osk::MakeRsaPublicKeyPem(key["n"].asString(), key["e"].asString()));
  }
  static void TearDownTestSuite() {
    delete pem_;
    delete signer_;
    delete dir_;
  }

  static test_support::TempDir* dir_;
  static test_support::TokenSigner* signer_;
  static std::string* pem_;
};

test_support::TempDir* JwtTest::dir_ = nullptr;
test_support::TokenSigner* JwtTest::signer_ = nullptr;
std::string* JwtTest::pem_ = nullptr;

TEST_F(JwtTest, DecodeGivesHeaderPayloadAndTheSignedParts) {
  const std::string token = signer_->Sign(R"({"alg":"RS256","kid":"k1"})", R"({"exp":5})");
  const Osk::Jwt::Token decoded = Osk::Jwt::Decode(token);
  EXPECT_EQ(decoded.header.at("kid").get<std::string>(), "k1");
  EXPECT_EQ(decoded.payload.at("exp").get<std::int64_t>(), 5);
  EXPECT_EQ(decoded.signingInput, token.substr(0, token.rfind('.')));
  EXPECT_EQ(decoded.signature.size(), 256u);
  EXPECT_EQ(Osk::Jwt::HeaderText(decoded, "kid"), "k1");
  EXPECT_EQ(Osk::Jwt::HeaderText(decoded, "typ"), std::nullopt);
}

TEST_F(JwtTest, DecodeRefusesWhatIsNoCompactToken) {
  const std::string header = Osk::Base64UrlEncode(R"({"alg":"RS256"})");
  const std::string payload = Osk::Base64UrlEncode("{}");
  struct Case {
    const char* name;
    std::string token;
    bool invalidArgument;  // else std::runtime_error
  };
  const Case cases[] = {
      {"empty", "", true},
      {"one part", header, true},
      {"two parts", header + "." + payload, true},
      {"four parts", header + "." + payload + ".AQAB.AQAB", false},
      {"header not base64url", "@@@@." + payload + ".AQAB", false},
      {"header not an object", Osk::Base64UrlEncode("[1]") + "." + payload + ".AQAB", false},
      {"payload not JSON", header + "." + Osk::Base64UrlEncode("{") + ".AQAB", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.invalidArgument) {
      EXPECT_THROW(Osk::Jwt::Decode(c.token), std::invalid_argument);
    } else {
      try {
        Osk::Jwt::Decode(c.token);
        ADD_FAILURE() << "decoded";
      } catch (const std::invalid_argument&) {
        ADD_FAILURE() << "taken for too few parts";
      } catch (const std::runtime_error&) {
      }
    }
  }
}

TEST_F(JwtTest, AKeyIdThatIsNoTextIsABadCast) {
  const Osk::Jwt::Token decoded = Osk::Jwt::Decode(signer_->Sign(R"({"kid":7})", "{}"));
  EXPECT_THROW(Osk::Jwt::HeaderText(decoded, "kid"), std::bad_cast);
}

TEST_F(JwtTest, VerifyChecksAlgorithmSignatureAndTimes) {
  enum class Outcome { kPass, kSignature, kRefused };
  struct Case {
    const char* name;
    std::string header;
    std::string payload;
    std::string allowed;
    Outcome outcome;
    bool flip = false;
  };
  const std::string rs256 = R"({"alg":"RS256"})";
  const std::string now = std::to_string(kNow);
  const Case cases[] = {
      {"no time claims", rs256, "{}", "RS256", Outcome::kPass},
      {"all claims met", rs256,
       R"({"exp":)" + std::to_string(kNow + 1) + R"(,"iat":)" + now + R"(,"nbf":)" + now + "}",
       "RS256", Outcome::kPass},
      {"another allowed name, still RSA", R"({"alg":"PS999"})", "{}", "PS999", Outcome::kPass},
      {"alg not the allowed one", rs256, "{}", "RS512", Outcome::kRefused},
      {"no alg", "{}", "{}", "RS256", Outcome::kRefused},
      {"exp one second past", rs256, R"({"exp":)" + std::to_string(kNow - 1) + "}", "RS256",
       Outcome::kRefused},
      {"nbf in the future", rs256, R"({"nbf":)" + std::to_string(kNow + 1) + "}", "RS256",
       Outcome::kRefused},
      {"iat in the future", rs256, R"({"iat":)" + std::to_string(kNow + 1) + "}", "RS256",
       Outcome::kRefused},
      {"exp a text", rs256, R"({"exp":"soon"})", "RS256", Outcome::kRefused},
      {"one signature byte flipped", rs256, "{}", "RS256", Outcome::kSignature, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Osk::Jwt::Token token = Osk::Jwt::Decode(signer_->Sign(c.header, c.payload));
    if (c.flip) token.signature[17] = static_cast<char>(token.signature[17] ^ 0x01);
    const auto verify = [&] { Osk::Jwt::Verify(token, *pem_, c.allowed, At(kNow + 0.5)); };
    switch (c.outcome) {
      case Outcome::kPass:
        EXPECT_NO_THROW(verify());
        break;
      case Outcome::kSignature:
        EXPECT_THROW(verify(), Osk::Jwt::SignatureError);
        break;
      case Outcome::kRefused:
        EXPECT_THROW(verify(), Osk::Jwt::VerificationError);
        break;
    }
  }
}

TEST_F(JwtTest, TheAlgorithmIsCheckedBeforeTheSignature) {
  Osk::Jwt::Token token = Osk::Jwt::Decode(signer_->Sign(R"({"alg":"none"})", "{}"));
  token.signature.clear();
  EXPECT_THROW(Osk::Jwt::Verify(token, *pem_, "RS256", At(kNow)), Osk::Jwt::VerificationError);
  EXPECT_THROW(Osk::Jwt::Verify(token, *pem_, "none", At(kNow)), Osk::Jwt::SignatureError)
      << "a token is never taken without its RSA signature";
}

TEST_F(JwtTest, AKeyOpenSslCannotReadIsAnRsaFailure) {
  const Osk::Jwt::Token token = Osk::Jwt::Decode(signer_->Sign(R"({"alg":"RS256"})", "{}"));
  EXPECT_THROW(Osk::Jwt::Verify(token, "not a key", "RS256", At(kNow)), Osk::RsaException);
}

TEST(RandomUuid, IsAVersion4TextAndNeverTheSameTwice) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = Osk::MakeRandomUuid();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
