// The local client's token verification: the key chosen from a key set, and whole
// verifications through the plain-function interface against the fake service, which
// serves the key set of a key the test made.
#include "agentcore/local/token_verification.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "agentcore/crypto/base64_text.h"
#include "agentcore/error/error_record.h"
#include "agentcore/local/local_client_fixture.h"
#include "support/osk_log_capture.h"
#include "support/temp_dir.h"
#include "support/token_signer.h"

namespace LocalClientTest {
namespace {

using test_support::FakeRoute;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Uses the system clock, not the steady one, because exp, iat and nbf are counted in seconds since
// the Unix epoch.
std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Gives bare digits that can be pasted into a payload as a JSON number; Seconds(-1) is a time that
// has just passed.
std::string Seconds(std::int64_t offset) { return std::to_string(Now() + offset); }

// Has no surrounding braces, so that a case can put it after exp or nbf within one object.
const char* kScope = R"("scope":[{"tid":"t1","rn":"n1","rp":"p1","role":"admin"}])";

// A scope entry as the callback saw it.
struct Offered {
  // Holds copies of the texts, so they can be compared after the verification has returned.
  // ElementsAre needs the equality operator.
  std::string tid, rn, rp, role;
  bool operator==(const Offered&) const = default;
};

// Passed as the callback's context: it collects the entries and supplies the answer, where 1
// accepts and 0 refuses.
struct Offers {
  std::vector<Offered> seen;
  osk_bool_t answer = 1;
};

// Building strings from the arguments needs non-null pointers. The tests expect an empty text for
// a member that the entry lacks.
osk_bool_t Record(const char* tid, const char* rn, const char* rp, const char* role,
                  void* context) {
  auto* offers = static_cast<Offers*>(context);
  offers->seen.push_back({tid, rn, rp, role});
  return offers->answer;
}

// Both published keys, k1 and k2, come from the same signer, so its tokens verify under either
// one. The client is connected before the test body starts, and handle_ carries it into the
// plain-function interface.
class TokenVerification : public LocalClient {
 protected:
  TokenVerification() {
    service_.Set("keys", signer_.KeySet({signer_.Jwk("k1"), signer_.Jwk("k2")}));
    handle_.client = Connected();
  }

  std::string Token(const std::string& header, const std::string& payload) const {
    return signer_.Sign(header, payload);
  }
  // The code of a verification through osk_client_verify_auth_token; 0 when it passes.
  std::uint32_t Verify(const std::string& token, Offers* offers = nullptr) {
    // Without offers the callback is null as well, and the scope may then be missing. The returned
    // record is null on success.
    const Osk::OwnedError error(osk_client_verify_auth_token(
        &handle_, token.data(), token.size(), offers != nullptr ? &Record : nullptr, offers));
    return error ? error->code : 0;
  }

  test_support::TempDir keyDir_;
  // Must stay declared after keyDir_: members are built in declaration order, and the signer needs
  // the directory's path.
  test_support::TokenSigner signer_{keyDir_.path()};
  osk_client_t handle_;
};

TEST_F(TokenVerification, TableOfTokens) {
  struct Case {
    const char* name;
    std::string header;
    std::string payload;
    std::uint32_t code;
    bool callback = true;
    // Damages the signature after signing, so the token is otherwise well formed.
    bool flip = false;
  };
  const std::string rs256 = R"({"alg":"RS256","kid":"k2"})";
  // The codes separate the causes: 10 for an unknown key, 9 for a bad signature, 7 for a header or
  // time claim that does not hold, 6 for a missing or misshapen scope. A null scope and an entry
  // that is not an object give 7, however. There is no grace for exp, as one second past is
  // refused. The times are fixed when the table is built, so the offsets of 60 s leave room for
  // the cases before them to run.
  const Case cases[] = {
      {"no kid: the first key", R"({"alg":"RS256"})", std::string("{") + kScope + "}", 0},
      {"kid of the second key", rs256, std::string("{") + kScope + "}", 0},
      {"unknown kid", R"({"alg":"RS256","kid":"k9"})", std::string("{") + kScope + "}", 10},
      {"kid not a text", R"({"alg":"RS256","kid":2})", std::string("{") + kScope + "}", 7},
      {"alg differs from the key's", R"({"alg":"RS384","kid":"k1"})", "{}", 7},
      {"exp one second past", rs256, R"({"exp":)" + Seconds(-1) + "," + kScope + "}", 7},
      {"nbf in the future", rs256, R"({"nbf":)" + Seconds(60) + "," + kScope + "}", 7},
      {"exp, iat and nbf met", rs256,
       R"({"exp":)" + Seconds(60) + R"(,"iat":)" + Seconds(-5) + R"(,"nbf":)" + Seconds(-5) + "," +
           kScope + "}",
       0},
      {"one signature byte flipped", rs256, std::string("{") + kScope + "}", 9, true, true},
      {"scope missing", rs256, "{}", 6},
      {"scope missing, no callback", rs256, "{}", 0, false},
      {"scope not an array", rs256, R"({"scope":{"tid":"t"}})", 6},
      {"scope empty", rs256, R"({"scope":[]})", 6},
      {"an entry without role", rs256, R"({"scope":[{"tid":"t1"}]})", 6},
      {"an entry not an object", rs256, R"({"scope":["t1"]})", 7},
      {"scope null", rs256, R"({"scope":null})", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string token = Token(c.header, c.payload);
    if (c.flip) {
      // Flips a single bit and encodes again, so header, payload and signature length stay the
      // same and the failure comes from the signature check.
      std::string signature = Osk::Base64UrlDecode(token.substr(token.rfind('.') + 1));
      signature[5] = static_cast<char>(signature[5] ^ 0x40);
      token = token.substr(0, token.rfind('.') + 1) + Osk::Base64UrlEncode(signature);
    }
    Offers offers;
    EXPECT_EQ(Verify(token, c.callback ? &offers : nullptr), c.code);
  }
  EXPECT_EQ(Verify("only.two"), 6u) << "fewer than three parts";
}

TEST_F(TokenVerification, NoScopeEntryAcceptedIsCode10AfterEveryEntryWasOffered) {
  Offers offers;
  // Refusing the first entry does not end the walk: both are seen, and only then does the lack of
  // an accepted one become code 10.
  offers.answer = 0;
  const std::string token =
      Token(R"({"alg":"RS256"})", R"({"scope":[{"tid":"a","role":"r1"},{"tid":"b","role":"r2"}]})");
  EXPECT_EQ(Verify(token, &offers), 10u);
  EXPECT_THAT(offers.seen, ElementsAre(Offered{"a", "", "", "r1"}, Offered{"b", "", "", "r2"}));
}

TEST_F(TokenVerification, EveryEntryIsOfferedAlsoAfterOneWasAccepted) {
  Offers offers;
  // In the second entry rn is the number 5, which reaches the callback as an empty text and is no
  // error.
  const std::string token = Token(
      R"({"alg":"RS256"})",
      R"({"scope":[{"tid":"a","rn":"n","rp":"p","role":"r1"},{"tid":"b","rn":5,"role":"r2"}]})");
  EXPECT_EQ(Verify(token, &offers), 0u);
  EXPECT_THAT(offers.seen, ElementsAre(Offered{"a", "n", "p", "r1"}, Offered{"b", "", "", "r2"}));
}

TEST_F(TokenVerification, AnEntryWithoutRoleStopsAfterTheEntriesBeforeIt) {
  test_support::OskLogCapture log;
  Offers offers;
  offers.answer = 0;
  // The first entry is complete and is offered before the second turns out to lack a role. The
  // result is 6 for the shape, not the 10 that refused entries alone would give.
  const std::string token =
      Token(R"({"alg":"RS256"})", R"({"scope":[{"tid":"a","role":"r1"},{"tid":"b"}]})");
  EXPECT_EQ(Verify(token, &offers), 6u);
  EXPECT_EQ(offers.seen.size(), 1u);
  EXPECT_THAT(log.Text(), HasSubstr("level=err; message=Can't parse jwt's scope"));
  // The header is 15 bytes, which Base64 turns into 20 characters, so this looks for the token's
  // header part; the last check looks for its signature.
  EXPECT_THAT(log.Text(), Not(HasSubstr(token.substr(0, 20))))
      << "no part of the token reaches the log";
  EXPECT_THAT(log.Text(), Not(HasSubstr(token.substr(token.rfind('.') + 1))));
}

TEST_F(TokenVerification, EachVerificationFetchesTheKeysAnew) {
  // An empty payload is enough, because these calls pass no callback.
  const std::string token = Token(R"({"alg":"RS256"})", "{}");
  EXPECT_EQ(Verify(token), 0u);
  EXPECT_EQ(Verify(token), 0u);
  const auto fetches = service_.RequestsTo("GET", "/idp/keys");
  ASSERT_EQ(fetches.size(), 2u);
  EXPECT_THAT(Header(fetches[0], "Authorization"), ::testing::StartsWith("Bearer token-"));
  // Even a token that cannot be split costs a fetch, which brings the count from 2 to 3.
  EXPECT_EQ(Verify("garbage"), 6u);
  EXPECT_EQ(service_.RequestsTo("GET", "/idp/keys").size(), 3u)
      << "the keys come first, the token after them";
}

TEST_F(TokenVerification, TheKeyFetchIsRetriedAndItsFailureReported) {
  // The key route now answers 503. The token itself is good, so code 15 comes from the fetch, and
  // two or more requests prove a retry.
  service_.SetRoutes({FakeRoute("GET", "/idp/keys", {ErrorAnswer(503, "AGENT_CORE", "BUSY")})});
  handle_.client->SetRetryPolicy(600, nullptr, nullptr);
  EXPECT_EQ(Verify(Token(R"({"alg":"RS256"})", "{}")), 15u);
  EXPECT_GE(service_.RequestsTo("GET", "/idp/keys").size(), 2u);
}

TEST(ParseKeySet, ChoosesTheKeyAndRefusesBrokenSets) {
  struct Case {
    const char* name;
    std::string body;
    std::string kid;
    std::uint32_t code;  // 0: a key; 99: std::runtime_error
    std::string logged;  // a part of the error line
  };
  const std::string key = R"({"kid":"a","kty":"RSA","n":"AQAB","e":"AQAB"})";
  // The first row passes although its second key has nothing but a kid, so members are checked on
  // the chosen key and not on those after it. An entry that is not an object does fail, even with
  // the wanted key behind it, and with a std::runtime_error instead of an OskErrorException.
  const Case cases[] = {
      {"first key without kid", R"({"keys":[)" + key + R"(,{"kid":"b"}]})", "", 0, ""},
      {"not JSON", "{", "", 4, "can't parse json '{': "},
      {"not an object", "[]", "", 4, "can't parse json '[]': "},
      {"keys missing", "{}", "", 4, "can't parse keys part in json '{}'"},
      {"keys empty", R"({"keys":[]})", "", 4, R"(There are no any key in response: {"keys":[]})"},
      {"kid not found", R"({"keys":[)" + key + "]}", "zz", 10,
       "Key for token with kid zz not found in keys"},
      {"chosen key lacks n", R"({"keys":[{"kty":"RSA","e":"AQAB"}]})", "", 4,
       "can't parse keys json '"},
      {"a key not an object", R"({"keys":[1,)" + key + "]}", "a", 99, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, so a line logged by an earlier case cannot satisfy the check.
    test_support::OskLogCapture log;
    try {
      const Osk::JsonWebKey chosen = Osk::ParseKeySet(c.body, c.kid);
      // Reached only when a key was returned, so it fails the cases that expect a refusal.
      EXPECT_EQ(c.code, 0u);
      EXPECT_EQ(chosen.kty, "RSA");
      EXPECT_EQ(chosen.alg, "RS256") << "the default algorithm";
    } catch (const Osk::OskErrorException& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_THAT(log.Text(), HasSubstr(c.logged));
    } catch (const std::runtime_error&) {
      EXPECT_EQ(c.code, 99u);
    }
  }
  // An alg given in the key is kept; RS256 is filled in just when it is missing.
  const Osk::JsonWebKey withAlg = Osk::ParseKeySet(
      R"({"keys":[{"kid":"a","kty":"RSA","n":"AQAB","e":"AQAB","alg":"RS512"}]})", "a");
  EXPECT_EQ(withAlg.alg, "RS512");
}

}  // namespace
}  // namespace LocalClientTest
