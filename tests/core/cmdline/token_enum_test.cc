// The token list: walking it, empty tokens, and reading past the end.
#include "core/cmdline/token_enum.h"

#include <gtest/gtest.h>

#include "core/error/error.h"

namespace {

TEST(TokenEnumeratorTest, WalksTokensInOrderAndThrowsPastTheEnd) {
  Common::String first = u"first";
  const char16_t* texts[] = {first.c_str(), u"", u"third"};
  auto tokens = Common::CreateTokenEnumerator(std::begin(texts), std::end(texts));
  first = u"changed";  // the enumerator holds its own copies

  ASSERT_TRUE(tokens->HasMore());
  EXPECT_EQ(tokens->GetToken(), u"first");
  tokens->Next();
  EXPECT_EQ(tokens->GetToken(), u"");
  tokens->Next();
  EXPECT_EQ(tokens->GetToken(), u"third");
  tokens->Next();
  EXPECT_FALSE(tokens->HasMore());
  for (int call = 0; call < 2; ++call) {
    try {
      if (call == 0) {
        tokens->Next();
      } else {
        tokens->GetToken();
      }
      ADD_FAILURE() << "no error past the end";
    } catch (const Common::Error& e) {
      EXPECT_EQ(e.Code(), 11u);
      EXPECT_STREQ(e.Function(), call == 0 ? "Next" : "GetToken");
      EXPECT_EQ(e.Message(), u"Failed to get data. No data is available.");
    }
  }
}

TEST(TokenEnumeratorTest, EmptyRangeHasNothing) {
  const char16_t* none[1] = {nullptr};
  EXPECT_FALSE(Common::CreateTokenEnumerator(none, none)->HasMore());
}

}  // namespace
