// The enrollment-token client without a network: the token as one escaped path segment,
// the options its transport gets, and the member reader of the reply.
#include <gtest/gtest.h>

#include "registration/enrollment/enrollment_token_api.h"
#include "registration/enrollment/enrollment_token_api_impl.h"
#include "support/thrown.h"
#include "support/utf8_text.h"

namespace {

using test_support::Utf8;

using EnterpriseInstaller::GetStringOption;

// The tests call three free functions directly, so they share no state and can run in any order.
// The path builder escapes what would change the structure of the address: in "a/b?c" a bare slash
// would start a new segment and a bare question mark a query, while letters, digits and hyphens
// stay as they are. The member reader gives text or throws an error, and its table of cases covers
// both outcomes.
TEST(EnrollmentPath, TheTokenStaysOneSegment) {
  EXPECT_EQ(EnterpriseInstaller::EnrollmentTokenPath("a/b?c"),
            "api/agent_manager/v2/enrollment_tokens/a%2fb%3fc");
  EXPECT_EQ(EnterpriseInstaller::EnrollmentTokenPath("Ab-12-z"),
            "api/agent_manager/v2/enrollment_tokens/Ab-12-z");
}

TEST(EnrollmentOptions, VerifyAndUseAProxyOnlyWithAHost) {
  // Port and login are filled in but the host stays empty, and then neither may reach the options.
  HttpProxySettings proxy;
  proxy.port = 3128;
  proxy.login = "user";
  auto options = EnterpriseInstaller::MakeEnrollmentOptions("/ca.pem", proxy);
  EXPECT_EQ(options->Proxy(), "");
  EXPECT_EQ(options->ProxyLogin(), "");
  EXPECT_EQ(options->CaFile(), "/ca.pem");
  EXPECT_EQ(options->VerifyHost(), 2);
  EXPECT_EQ(options->VerifyPeer(), 1);
  EXPECT_EQ(options->DefaultProtocol(), "https");
  // The same settings with a host now take effect: host and port are joined to proxy.example:3128
  // and the login is passed on.
  proxy.host = "proxy.example";
  options = EnterpriseInstaller::MakeEnrollmentOptions("", proxy);
  EXPECT_EQ(options->Proxy(), "proxy.example:3128");
  EXPECT_EQ(options->ProxyLogin(), "user");
}

// The text field has two uses: with code 0 it is the value to be read, otherwise it is the
// expected error message.
struct OptionCase {
  const char* label;
  const char* json;
  const char* text;    // when it reads
  std::uint32_t code;  // else
};

class Option : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Option, ReadsTextOrRefuses) {
  const OptionCase& c = GetParam();
  Json::Value root;
  // The parse is asserted, so a typing error in a case's JSON is not mistaken for a refusal by the
  // reader.
  ASSERT_TRUE(Json::Reader().parse(c.json, root));
  if (c.code == 0) {
    EXPECT_EQ(GetStringOption(root, "tenant_uuid"), c.text);
    return;
  }
  const Common::Error error = test_support::Thrown([&] { GetStringOption(root, "tenant_uuid"); });
  EXPECT_EQ(error.Code(), c.code);
  EXPECT_EQ(Utf8(error.Message()), c.text);
  EXPECT_STREQ(error.Function(), "GetStringOption");
}

// A null member reads as empty text and booleans as "true" or "false", but a number is refused
// just like an array or an object. A missing member has its own code, so callers can tell it from
// one of the wrong type; in that case the object holds "tenant", which shows that the name must
// match in full.
INSTANTIATE_TEST_SUITE_P(
    Members, Option,
    ::testing::Values(OptionCase{"String", R"({"tenant_uuid": "u-1"})", "u-1", 0},
                      OptionCase{"Null", R"({"tenant_uuid": null})", "", 0},
                      OptionCase{"True", R"({"tenant_uuid": true})", "true", 0},
                      OptionCase{"False", R"({"tenant_uuid": false})", "false", 0},
                      OptionCase{"Missing", R"({"tenant": "u"})",
                                 "Option 'tenant_uuid' is not found.", 0x31A0004},
                      OptionCase{"Number", R"({"tenant_uuid": 12})",
                                 "Option 'tenant_uuid' should contain string value.", 0x31A0005},
                      OptionCase{"Array", R"({"tenant_uuid": ["u"]})",
                                 "Option 'tenant_uuid' should contain string value.", 0x31A0005},
                      OptionCase{"Object", R"({"tenant_uuid": {}})",
                                 "Option 'tenant_uuid' should contain string value.", 0x31A0005}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
