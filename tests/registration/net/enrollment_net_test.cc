// The enrollment-token client against the fake cloud: the request it makes, the reply's
// statuses and shapes, the operator's proxy, an address without a scheme, and a token that
// reaches no error text.
#include <gtest/gtest.h>

#include "http/uri/uri_encoding.h"
#include "registration/enrollment/enrollment_token_api.h"
#include "registration/net/cloud_net.h"
#include "support/thrown.h"
#include "support/utf8_text.h"

namespace {

using test_support::FakeRoute;
using test_support::Utf8;

// The token follows this path as its last segment, in encoded form.
constexpr const char* kTokens = "/api/agent_manager/v2/enrollment_tokens/";

// Fixture for the enrollment-token client. Reply must come before Create, because creating the
// client already makes the request: errors surface there, and the getters just return what was
// received.
class EnrollmentChild : public CloudNet::Cloud {
 protected:
  // The route holds only the start of the path, while each request adds a token to it; the closing
  // true lets it match those longer paths. A further call changes the answer for the requests that
  // follow.
  void Reply(int status, const std::string& body) {
    cloud_->SetRoutes({FakeRoute("GET", kTokens, {{status, body}}, {}, true)});
  }
  std::unique_ptr<EnterpriseInstaller::EnrollmentTokenApi> Create(
      const std::string& token, const std::string& address = "https://127.0.0.1",
      const HttpProxySettings& proxy = {}) {
    return EnterpriseInstaller::CreateEnrollmentTokenApi(address, cloud_->CaFile(), proxy, token);
  }
};

TEST_F(EnrollmentChild, ResolvesTheTenantOfAToken) {
  Reply(200, R"({"tenant_name": "Acme \u00c4G", "tenant_uuid": "7c1e-42", "other": [1]})");
  // Unencoded, the '/' would add a path segment and the '?' would start a query. The request must
  // carry a%2fb%3fc.
  const auto api = Create("a/b?c");
  EXPECT_EQ(Utf8(api->GetTenantName()), "Acme \xc3\x84G");
  EXPECT_EQ(Utf8(api->GetTenantUUID()), "7c1e-42");
  const auto sent = cloud_->Requests();
  // Two getters were called but one request was made.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"].asString(), "GET");
  EXPECT_EQ(sent[0]["path"].asString(), std::string(kTokens) + "a%2fb%3fc");
  EXPECT_EQ(test_support::FakeCloud::Header(sent[0], "Authorization"), "<none>");
  EXPECT_EQ(sent[0]["body"].asString(), "");
}

TEST_F(EnrollmentChild, AnAddressWithoutSchemeIsHttps) {
  // A null tenant_uuid is accepted as an empty string, unlike the number 42 in the next case,
  // which is an error.
  Reply(200, R"({"tenant_name": "n", "tenant_uuid": null})");
  const auto api = Create("tok", "127.0.0.1");
  EXPECT_EQ(Utf8(api->GetTenantUUID()), "");
}

TEST_F(EnrollmentChild, RepliesThatGiveNoTenant) {
  struct Case {
    int status;
    const char* body;
    std::uint32_t code;
    const char* message;  // null: not compared
  };
  // The order of the checks shows in the table: the 404 has a perfectly good body, yet its status
  // decides. An empty body is reported before parsing, and "[]" parses but is not an object. The
  // text for "{" comes from the JSON parser and is not compared.
  for (const Case c :
       {Case{404, R"({"tenant_name": "n", "tenant_uuid": "u"})", 0x31A0001,
             "Failed to receive enrollment token information from server. Http status: '404'."},
        Case{204, "", 0x31A0002, "Received empty response from server."},
        Case{200, "", 0x31A0002, "Received empty response from server."},
        Case{200, "[]", 0x31A0003, "Unexpected JSON format."}, Case{200, "{", 0xAC0004, nullptr},
        Case{200, R"({"tenant_uuid": "u"})", 0x31A0004, "Option 'tenant_name' is not found."},
        Case{200, R"({"tenant_name": "n", "tenant_uuid": 42})", 0x31A0005,
             "Option 'tenant_uuid' should contain string value."}}) {
    Reply(c.status, c.body);
    const Common::Error error = test_support::Thrown([&] { Create("tok"); });
    EXPECT_EQ(error.Code(), c.code) << c.status << " " << c.body;
    if (c.message != nullptr) {
      EXPECT_EQ(Utf8(error.Message()), c.message);
    }
  }
}

TEST_F(EnrollmentChild, AProxyOnlyWithAHost) {
  Reply(200, R"({"tenant_name": "n", "tenant_uuid": "u"})");
  test_support::FakeServer proxy(
      "connect_proxy.py", {"--bind", "127.0.0.1", "--user", "pu", "--password", "pp"}, dir_.path());
  // Port and credentials are set but the host is empty, so the connection must go direct and the
  // proxy records nothing.
  HttpProxySettings noHost{"", proxy.Port(), "pu", "pp"};
  Create("tok", "https://127.0.0.2", noHost);
  EXPECT_TRUE(proxy.Records().empty());
  HttpProxySettings withHost{"127.0.0.1", proxy.Port(), "pu", "pp"};
  Create("tok", "https://127.0.0.2", withHost);
  ASSERT_EQ(proxy.Records().size(), 1u);
  // The proxy is asked for a tunnel to host and port; the token's path is not part of that
  // request.
  EXPECT_EQ(proxy.Records()[0]["target"].asString(), "127.0.0.2:443");
  // Both requests reached the cloud, one directly and one through the tunnel.
  EXPECT_EQ(cloud_->Requests().size(), 2u);
}

TEST_F(EnrollmentChild, TheTokenIsInNoError) {
  // The '/' and '?' make the encoded token differ from the plain one, but SENTINEL is the same in
  // both, so one search covers either form.
  const std::string token = "SENTINEL-tok/en?x";
  // The server repeats the encoded path in its error body, so the status error would leak the
  // token if it quoted that body.
  Reply(500, "failed for " + std::string(kTokens) + Http::EncodeSymbols(token, 0));
  const Common::Error status = test_support::Thrown([&] { Create(token); });
  // The certificate does not name 127.0.0.3: the transfer fails with the URL in its error.
  const Common::Error transfer = test_support::Thrown([&] { Create(token, "https://127.0.0.3"); });
  EXPECT_EQ(transfer.Code(), 0x2470001u);
  EXPECT_EQ(transfer.FindNumber("curlResult"), 60);
  // The address stays useful for diagnosis, with just the token's segment replaced.
  EXPECT_EQ(std::string(transfer.FindNarrow("uri")),
            "https://127.0.0.3/api/agent_manager/v2/enrollment_tokens/***");
  // Checks the full error text, which can hold more than the message alone.
  for (const Common::Error& error : {status, transfer}) {
    const std::string text = Utf8(error.GetText());
    EXPECT_EQ(text.find("SENTINEL"), std::string::npos) << text;
  }
}

class EnrollmentNet : public CloudNet::ChildCase {};

TEST_P(EnrollmentNet, PassesInTheSandbox) {
  CloudNet::RunNet(std::string("EnrollmentChild.") + GetParam());
}

// Child cases run only through this list, so a new one needs its name here.
INSTANTIATE_TEST_SUITE_P(Cases, EnrollmentNet,
                         ::testing::Values("ResolvesTheTenantOfAToken",
                                           "AnAddressWithoutSchemeIsHttps",
                                           "RepliesThatGiveNoTenant", "AProxyOnlyWithAHost",
                                           "TheTokenIsInNoError"),
                         CloudNet::ChildName);

}  // namespace
