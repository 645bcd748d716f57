// The direct cloud client over https: the scripted HTTPS server of test support with a
// certificate of the test CA, which the machine does not trust, shows that certificates are
// checked unless etc/ostrel.yaml switches that off, and that no answer of an https server
// takes a credential to an http address.
#include <string>
#include <vector>

#include "agentcore/direct/direct_client_fixture.h"
#include "support/fake_routes.h"
#include "support/fake_server.h"
#include "support/osk_log_capture.h"
#include "support/test_certificates.h"

namespace DirectClientTest {
namespace {

using test_support::FakeAnswer;
using test_support::FakeRoute;
using test_support::JsonAnswer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kRegistrations = "/api/agent_manager/v2/agent_registrations";

std::string RegistrationAnswer(const std::string& idp) {
  return R"({"oauth":{"client_id":"c","client_secret":"s"},"tenant":{"id":"t"},)"
         R"("registration_id":"reg-1","idp":{"address":")" +
         idp + R"(","name":"n"}})";
}

class DirectTls : public DirectClient {
 protected:
  DirectTls() {
    SetRoutes({});
    https_ = std::make_unique<test_support::FakeServer>(
        "https_server.py",
        std::vector<std::string>{"--cert", certificates_.serverFile, "--key",
                                 certificates_.serverKey, "--routes", routesFile_},
        tlsDir_.path());
  }

  std::string HttpsLocation() const {
    return "https://127.0.0.1:" + std::to_string(https_->Port());
  }
  void SetRoutes(const std::vector<Json::Value>& routes) {
    Json::Value table(Json::objectValue);
    table["routes"] = Json::Value(Json::arrayValue);
    for (const Json::Value& route : routes) table["routes"].append(route);
    table["fallback"]["status"] = 404;
    test_support::WriteJsonAtomically(routesFile_, table);
  }
  // A token registration over https whose answer names `idp` as the identity provider.
  void ScriptRegistration(const std::string& idp) {
    SetRoutes(
        {FakeRoute("POST", kRegistrations, {JsonAnswer(RegistrationAnswer(idp))}),
         FakeRoute("POST", "/idp/token",
                   {JsonAnswer(R"({"access_token":"c1","token_type":"bearer","expires_in":60})")}),
         FakeRoute("PUT", std::string(kRegistrations) + "/reg-1", {JsonAnswer("{}")})});
  }
  std::vector<Json::Value> HttpsRequests() const { return https_->Where("event", "request"); }

  test_support::TempDir tlsDir_;
  test_support::TestCertificates certificates_{tlsDir_.path()};
  std::string routesFile_ = tlsDir_.File("routes.json");
  std::unique_ptr<test_support::FakeServer> https_;
};

TEST_F(DirectTls, CertificatesAreCheckedUnlessOstrelYamlSwitchesThatOff) {
  ScriptRegistration(HttpsLocation());
  const Thrown refused =
      ThrownBy([&] { Make()->RegisterToken("reg-token", Options(HttpsLocation())); });
  EXPECT_EQ(refused.code, 3u);
  EXPECT_THAT(refused.message, StartsWith("can't register a new agent: POST " + HttpsLocation()));
  EXPECT_TRUE(HttpsRequests().empty());

  home_.Write("etc/ostrel.yaml", "tls:\n  insecure-skip-verify: true\n");
  test_support::OskLogCapture log(1);
  const auto client = Make();
  client->RegisterToken("reg-token", Options(HttpsLocation()));
  EXPECT_TRUE(client->IsRegistered());
  EXPECT_EQ(HttpsRequests().size(), 3u);
  EXPECT_THAT(log.Text(), HasSubstr("level=warn; message=TLS verification of the cloud's "
                                    "certificates and host names is switched off"));
}

TEST_F(DirectTls, AnHttpsServerSendsNoPasswordToAnHttpAccountServer) {
  home_.Write("etc/ostrel.yaml", "tls:\n  insecure-skip-verify: true\n");
  SetRoutes({FakeRoute("GET", "/api/1/accounts",
                       {JsonAnswer(R"({"server_url":")" + cloud_.Location() + R"("})")})});
  const Thrown thrown = ThrownBy(
      [&] { Make()->RegisterUserCredentials("admin", "pw-1", "", Options(HttpsLocation())); });
  EXPECT_EQ(thrown.code, 7u);
  EXPECT_EQ(thrown.message, "internal error has occurred: refused to send the password to '" +
                                cloud_.Location() +
                                "', an http address given for the https "
                                "server '" +
                                HttpsLocation() + "'");
  EXPECT_TRUE(cloud_.Requests().empty());
}

TEST_F(DirectTls, AnHttpsServerSendsNoClientSecretToAnHttpIdentityProvider) {
  home_.Write("etc/ostrel.yaml", "tls:\n  insecure-skip-verify: true\n");
  ScriptRegistration(cloud_.Location());
  const auto client = Make();
  const Thrown thrown =
      ThrownBy([&] { client->RegisterToken("reg-token", Options(HttpsLocation())); });
  EXPECT_EQ(thrown.code, 7u);
  EXPECT_THAT(thrown.message,
              HasSubstr("refused to send the client secret to '" + cloud_.Location() + "'"));
  EXPECT_TRUE(cloud_.Requests().empty());
  EXPECT_FALSE(client->IsRegistered());
}

}  // namespace
}  // namespace DirectClientTest
