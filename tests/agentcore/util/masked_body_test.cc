#include "agentcore/util/masked_body.h"

#include <gtest/gtest.h>

namespace {

TEST(MaskAnswerBody, TokensAndSecretsAtAnyDepth) {
  struct Case {
    const char* body;
    const char* masked;
  };
  const Case cases[] = {
      {R"({"access_token":"a","expires_in":1})", R"({"access_token":"***","expires_in":1})"},
      {R"({"oauth":{"clientSecret":{"v":1}},"list":[{"RefreshToken":"r"}]})",
       R"({"list":[{"RefreshToken":"***"}],"oauth":{"clientSecret":"***"}})"},
      {R"({"server":"s"})", R"({"server":"s"})"},
      {R"(["token"])", R"(["token"])"},
      {R"({"token":"a")", "***"},
      {"plain text", "***"},
  };
  for (const Case& c : cases) EXPECT_EQ(Osk::MaskAnswerBody(c.body), c.masked) << c.body;
}

TEST(ParseErrorWithoutInput, DropsTheQuotedInput) {
  EXPECT_EQ(Osk::ParseErrorWithoutInput("syntax error at line 1 near: secret\"}"),
            "syntax error at line 1");
  EXPECT_EQ(Osk::ParseErrorWithoutInput(""), "");
}

}  // namespace
