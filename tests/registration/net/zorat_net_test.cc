// The account API client against the fake cloud: the login check's answers by status,
// what each request carries, the trust of the system's CA store and the operator's proxy.
#include <gtest/gtest.h>

#include <fstream>

#include "registration/net/cloud_net.h"
#include "registration/zorat/zorat_api.h"
#include "support/thrown.h"
#include "support/utf8_text.h"

namespace {

using test_support::FakeRoute;
using test_support::Utf8;

constexpr const char* kMachines = "/api/1/users/self/machines";

// Like StrategyChild, these tests do their work in a sandbox that ZoratNet starts for each of
// them.
class ZoratChild : public CloudNet::Cloud {
 protected:
  // Builds a new client for each call, so a test can change routes, trust or proxy between two
  // checks. The colon in the password is there for the test of the Authorization header.
  ZoratApi Api(const std::string& address, const std::string& caFile,
               const std::optional<HttpProxySettings>& proxy = std::nullopt) {
    return ZoratApi(ZoratConnection(NormalizeZoratAddress(address)), {u"user@example", u"p:w"},
                    caFile, proxy);
  }
};

TEST_F(ZoratChild, CheckCredentialsAnswersByStatus) {
  struct Case {
    int status;
    bool accepted;
  };
  // Any of the two success codes accepts the login. 401 and 403 are plain refusals, which return
  // false and don't throw.
  for (const Case c : {Case{200, true}, Case{204, true}, Case{401, false}, Case{403, false}}) {
    cloud_->SetRoutes({FakeRoute("HEAD", kMachines, {{c.status}})});
    EXPECT_EQ(Api("127.0.0.1/", cloud_->CaFile()).CheckCredentials(), c.accepted) << c.status;
  }
  // The requests of all four rounds are still there, so setting new routes doesn't clear them.
  const auto requests = cloud_->RequestsTo("HEAD", kMachines);
  ASSERT_EQ(requests.size(), 4u);
  // Basic authentication splits at the first colon, so "p:w" survives as the password.
  EXPECT_EQ(test_support::FakeCloud::Header(requests[0], "Origin"),
            "https://console.tolvane.example");
  // Basic "user@example:p:w".
  EXPECT_EQ(test_support::FakeCloud::Header(requests[0], "Authorization"),
            "Basic dXNlckBleGFtcGxlOnA6dw==");
  EXPECT_EQ(test_support::FakeCloud::Header(requests[0], "Cookie"), "<none>");
}

TEST_F(ZoratChild, OtherErrorStatusesThrow) {
  struct Case {
    int status;
    std::uint32_t code;
    const char* message;
  };
  // 404 and 500 share a code and differ in their text, and only the general text names the status.
  // 423 has a code of its own.
  for (const Case c :
       {Case{404, kZoratServerError,
             "Failed to connect to the backup account server. Contact your service administrator."},
        Case{423, kZoratNotActivated, "The backup account is not activated or is disabled."},
        Case{500, kZoratServerError,
             "An unexpected error has occurred. HTTP response code: 500."}}) {
    cloud_->SetRoutes({FakeRoute("HEAD", kMachines, {{c.status}})});
    const Common::Error error = test_support::Thrown(
        [&] { Api("https://127.0.0.1", cloud_->CaFile()).CheckCredentials(); });
    EXPECT_EQ(error.Code(), c.code) << c.status;
    EXPECT_EQ(Utf8(error.Message()), c.message);
    // The status travels with the error as a number, so a caller needn't read it out of the
    // message.
    EXPECT_EQ(error.FindNumber("StatusCode"), c.status);
    EXPECT_STREQ(error.Function(), "CheckCredentials");
  }
}

TEST_F(ZoratChild, TheSystemStoreIsTrustedWithoutABundle) {
  cloud_->SetRoutes({FakeRoute("HEAD", kMachines, {{204}})});
  // Debian's store does not know the test CA yet.
  const Common::Error unknown =
      test_support::Thrown([&] { Api("127.0.0.1", "").CheckCredentials(); });
  EXPECT_EQ(unknown.Code(), 0x2470001u);
  // 60 is curl's code for a server certificate that could not be verified.
  EXPECT_EQ(unknown.FindNumber("curlResult"), 60);
  // Inside the sandbox the store may take it.
  std::ofstream("/etc/ssl/certs/ca-certificates.crt", std::ios::app)
      << test_support::ReadFileText(cloud_->CaFile());
  // The same call passes once the CA is appended, so the system's store made the difference.
  EXPECT_TRUE(Api("127.0.0.1", "").CheckCredentials());
}

TEST_F(ZoratChild, TheOperatorsProxyCarriesTheCheck) {
  cloud_->SetRoutes({FakeRoute("HEAD", kMachines, {{204}})});
  test_support::FakeServer proxy(
      "connect_proxy.py", {"--bind", "127.0.0.1", "--user", "pu", "--password", "pp"}, dir_.path());
  HttpProxySettings settings{"127.0.0.1", proxy.Port(), "pu", "pp"};
  EXPECT_TRUE(Api("https://127.0.0.2", cloud_->CaFile(), settings).CheckCredentials());
  // Stops the test here if the proxy saw nothing, as back() needs at least one record.
  ASSERT_FALSE(proxy.Records().empty());
  // The proxy is asked for the host with port 443, though the address names no port.
  EXPECT_EQ(proxy.Records().back()["target"].asString(), "127.0.0.2:443");
  EXPECT_EQ(proxy.Records().back()["auth"].asString(), "right");
}

class ZoratNet : public CloudNet::ChildCase {};

TEST_P(ZoratNet, PassesInTheSandbox) { CloudNet::RunNet(std::string("ZoratChild.") + GetParam()); }

// A new ZoratChild test must be named here as well, or it never runs in the sandbox.
INSTANTIATE_TEST_SUITE_P(Cases, ZoratNet,
                         ::testing::Values("CheckCredentialsAnswersByStatus",
                                           "OtherErrorStatusesThrow",
                                           "TheSystemStoreIsTrustedWithoutABundle",
                                           "TheOperatorsProxyCarriesTheCheck"),
                         CloudNet::ChildName);

}  // namespace
