#include "agentcore/util/masked_body.h"

#include <gtest/gtest.h>

namespace {

TEST(QuoteAnswer, SecretMembersAtAnyDepthWhateverTheAnswer) {
  struct Case {
    const char* body;
    const char* masked;
  };
  const Case cases[] = {
      {R"({"access_token":"a","expires_in":1})", R"({"access_token":"***","expires_in":1})"},
      {R"({"oauth":{"clientSecret":{"v":1}},"list":[{"RefreshToken":"r"}]})",
       R"({"list":[{"RefreshToken":"***"}],"oauth":{"clientSecret":"***"}})"},
      {R"({"error":"x","detail":{"client_secret":"s","id_token":"i","Pass-Word":"p",)"
       R"("private_key":"k","user":"u"}})",
       R"({"detail":{"Pass-Word":"***","client_secret":"***","id_token":"***",)"
       R"("private_key":"***","user":"u"},"error":"x"})"},
      // Nothing to mask: quoted as it came, spacing and order kept.
      {R"({ "server": "s", "a": 1 })", R"({ "server": "s", "a": 1 })"},
      {R"(["token"])", R"(["token"])"},
  };
  for (const bool credentials : {true, false}) {
    for (const Case& c : cases)
      EXPECT_EQ(Osk::QuoteAnswer(c.body, credentials), c.masked) << c.body;
  }
}

TEST(QuoteAnswer, ABodyThatIsNoJsonIsQuotedByItsLengthWhereItCarriesCredentials) {
  EXPECT_EQ(Osk::QuoteAnswer(R"({"token":"a")", true), "(12 bytes, not JSON)");
  EXPECT_EQ(Osk::QuoteAnswer("client_secret=abc", true), "(17 bytes, not JSON)");
  EXPECT_EQ(Osk::QuoteAnswer("", true), "(0 bytes, not JSON)");
  EXPECT_EQ(Osk::QuoteAnswer("Bad Gateway", false), "Bad Gateway");
  EXPECT_EQ(Osk::QuoteAnswer("invalid Refresh-Token abc", false), "(25 bytes, not JSON)");
  EXPECT_EQ(Osk::QuoteAnswer("x", true), "(1 byte, not JSON)");
  EXPECT_EQ(Osk::QuoteAnswer(R"({"n":1e999,"access_token":"a"})", true), "(30 bytes, not JSON)");
}

TEST(AnswerCarriesCredentials, TheSignOnAndTokenRequestsOfServiceAndCloud) {
  for (const char* target : {"POST /idp/clients", "POST /idp/token", "/idp/token",
                             "POST https://cloud.example:8443/idp/token?x=1",
                             "POST http://127.0.0.1:4000/idp/clients"}) {
    EXPECT_TRUE(Osk::AnswerCarriesCredentials(target)) << target;
  }
  for (const char* target : {"GET /api/agent/v1/id", "GET /idp/keys", "POST /idp/tokens",
                             "GET https://idp/token.example/x", "GET /x?next=/idp/token", ""}) {
    EXPECT_FALSE(Osk::AnswerCarriesCredentials(target)) << target;
  }
}

TEST(ParseErrorWithoutInput, DropsTheQuotedInput) {
  EXPECT_EQ(Osk::ParseErrorWithoutInput("syntax error at line 1 near: secret\"}"),
            "syntax error at line 1");
  EXPECT_EQ(Osk::ParseErrorWithoutInput(""), "");
}

}  // namespace
