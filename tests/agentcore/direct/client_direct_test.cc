// The direct cloud client's frame: its agent identity, what it does not offer, what it
// answers without a registration, and its proxy.
#include <sys/stat.h>

#include <regex>
#include <string>

#include "agentcore/config/stored_settings.h"
#include "agentcore/direct/direct_client_fixture.h"
#include "support/osk_log_capture.h"

namespace DirectClientTest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Builds clients on the fixture's fresh home and checks them through their copy-out calls, the
// saved files and the fake cloud's record of requests. A missing agent id is made while the client
// is constructed and written to reg.yml, so a second client on the same home reports the same id.
// Calls that are not offered, or that need a registration, must end before a request goes out,
// which the empty record shows. Where etc/ostrel.yaml matters, it is written before Make(),
// because the proxy and TLS switches are observed on a client made afterwards.
TEST_F(DirectClient, AHomeWithoutAnAgentIdGetsANewOneSavedAtOnce) {
  const auto client = Make();
  const std::string id = Copied(*client, &Osk::ClientDirect::GetServerId);
  // The pattern is a version 4 UUID in lower case: the third group starts with 4 and the fourth
  // with 8, 9, a or b. That makes 32 hex digits and 4 hyphens, 36 characters, a length the
  // short-buffer test depends on.
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_THAT(home_.Read("var/ostrel/reg.yml"), HasSubstr(id));
  EXPECT_EQ(Osk::LoadRegistrationData().agentId, id);
  EXPECT_FALSE(client->IsRegistered());
  EXPECT_EQ(Copied(*Make(), &Osk::ClientDirect::GetServerId), id) << "the next client keeps it";
  EXPECT_TRUE(cloud_.Requests().empty());
}

TEST_F(DirectClient, AHomeWithAnAgentIdWritesNothing) {
  // The stored id is not a UUID, so this also shows that an id found in the file is taken as it
  // stands.
  home_.Write("var/ostrel/reg.yml", "version: 2\nid: 0c1d2e3f-kept\n");
  struct stat before {};
  ASSERT_EQ(stat(home_.File("var/ostrel/reg.yml").c_str(), &before), 0);
  const auto client = Make();
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::GetServerId), "0c1d2e3f-kept");
  EXPECT_EQ(home_.Read("var/ostrel/reg.yml"), "version: 2\nid: 0c1d2e3f-kept\n");
  struct stat after {};
  ASSERT_EQ(stat(home_.File("var/ostrel/reg.yml").c_str(), &after), 0);
  // Equal text would also be found if the file had been replaced by an identical copy. A copy
  // renamed into place would have another inode number.
  EXPECT_EQ(before.st_ino, after.st_ino) << "not rewritten";
  EXPECT_EQ(home_.Read("var/ostrel/oauth.yml"), "");
}

TEST_F(DirectClient, AnUnwritableHomeFailsTheConstruction) {
  // A plain file at this path keeps the directory from being created even for root, whom
  // permission bits would not stop. The new id then has nowhere to go, and the constructor throws
  // instead of running with an unsaved id.
  home_.Write("var/ostrel", "a file where the directory belongs");
  EXPECT_ANY_THROW(Make());
}

TEST_F(DirectClient, OperationsItDoesNotOfferNameThemselves) {
  const auto client = Make();
  osk_register_info options = Options("https://cloud.invalid");
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  // The name is also the expected text in what(), so it must be spelled exactly as the operation
  // reports itself. The message is the same for all eight, and only what() tells them apart.
  const Case cases[] = {
      {"VerifyAuthToken", [&] { client->VerifyAuthToken("a.b.c", 5, nullptr, nullptr); }},
      {"Ping", [&] { client->Ping(); }},
      {"NotifyReady", [&] { client->NotifyReady("127.0.0.1", 80); }},
      {"RegisterRefreshToken", [&] { client->RegisterRefreshToken("r", "c", "", "s", options); }},
      {"RegisterEnrollmentToken", [&] { client->RegisterEnrollmentToken("t", "s"); }},
      {"Unregister", [&] { client->Unregister(true); }},
      {"AbortAll", [&] { client->AbortAll(); }},
      {"GetEnrollmentInfo", [&] { client->GetEnrollmentInfo(); }},
  };
  for (const Case& c : cases) {
    const Thrown thrown = ThrownBy(c.call);
    EXPECT_EQ(thrown.code, 8u) << c.name;
    EXPECT_EQ(thrown.message, "Method is not implemented yet") << c.name;
    EXPECT_EQ(thrown.what,
              std::string("\n\tError Code: 8\n\tDescription: ") + c.name + " not implemented.");
  }
  EXPECT_TRUE(cloud_.Requests().empty());
}

TEST_F(DirectClient, ConnectingAndRefreshingTheRegistrationDoNothing) {
  const auto client = Make();
  // The connect calls return quietly on an unregistered client, even with a null key pair, where
  // the operations of the test above throw code 8.
  client->ConnectSingleSignOn();
  client->ConnectUserPassword("u", "p");
  client->ConnectBearer("b");
  client->ConnectClientCredentials("i", "s");
  client->ConnectKeyPair(nullptr);
  client->Reconnect();
  client->RefreshRegistration();
  EXPECT_EQ(client->GetUnitEnv(), nullptr);
  EXPECT_TRUE(cloud_.Requests().empty());
}

TEST_F(DirectClient, WithoutARegistrationNothingIsSent) {
  const auto client = Make();
  EXPECT_FALSE(client->IsRegistered());
  Osk::OskRequest request;
  request.method = "GET";
  request.path = "/x";
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { client->HttpRoundtrip(request, true); }, [&] { client->GetUpstreamStatus(); }}) {
    const Thrown thrown = ThrownBy(call);
    EXPECT_EQ(thrown.code, 14u);
    EXPECT_EQ(thrown.message, "ostrel is not registered");
  }
  // RefreshToken reports the missing registration as an empty string, while GetAuthToken throws
  // code 14 like the two calls in the loop.
  EXPECT_EQ(client->RefreshToken(), "");
  char buffer[64];
  std::size_t needed = 0;
  EXPECT_EQ(ThrownBy([&] { client->GetAuthToken(buffer, "", sizeof buffer, &needed); }).code, 14u);
  EXPECT_TRUE(cloud_.Requests().empty());
}

TEST_F(DirectClient, TenantUuidAndLocationAreAlwaysEmpty) {
  // A registered client is used so that the empty texts cannot be put down to a missing
  // registration.
  const auto client = Registered();
  for (CopyOut operation :
       {&Osk::ClientDirect::RegistrationGetTenantUUID, &Osk::ClientDirect::GetServerLocation}) {
    // The buffer starts as "x", so an operation that left it alone would fail the comparison. The
    // needed size of 1 is the terminating zero of an empty text.
    char buffer[8] = "x";
    std::size_t needed = 0;
    (client.get()->*operation)(buffer, sizeof buffer, &needed);
    EXPECT_EQ(needed, 1u);
    EXPECT_STREQ(buffer, "");
  }
}

TEST_F(DirectClient, ACopyOutIntoAShortBufferIsCode11WithTheNeededSize) {
  const auto client = Make();
  // An id has 36 characters, so this buffer is short by just the terminating zero. The size
  // reported back, 37, counts that zero, and a caller can allocate exactly that much and call
  // again.
  char buffer[36];
  std::size_t needed = 0;
  EXPECT_EQ(ThrownBy([&] { client->GetServerId(buffer, sizeof buffer, &needed); }).code, 11u);
  EXPECT_EQ(needed, 37u);
}

TEST_F(DirectClient, TheSavedProxyWinsOverTheOneOfOstrelYaml) {
  home_.Write("etc/ostrel.yaml", "env:\n  http-proxy: http://yaml-proxy:3128\n");
  const auto client = Make();
  const auto read = [&] {
    const Osk::ProxyRecord proxy = client->GetProxyConfig();
    EXPECT_STREQ(proxy->https, "");
    EXPECT_STREQ(proxy->no_proxy, "");
    return std::string(proxy->http);
  };
  EXPECT_EQ(read(), "http://yaml-proxy:3128");
  Osk::ProxyRecord mine(osk_http_proxy_new("http://mine:8080", "https://ignored", "ignored"));
  client->SetProxyConfig(*mine);
  EXPECT_EQ(read(), "http://mine:8080");
  EXPECT_EQ(Osk::LoadProxyConfig(), "http://mine:8080");
  // Saving the proxy must not disturb the stored agent id: a client made now still reads the same
  // one.
  EXPECT_EQ(Copied(*Make(), &Osk::ClientDirect::GetServerId),
            Copied(*client, &Osk::ClientDirect::GetServerId));
  Osk::ProxyRecord none(osk_http_proxy_new("", "", ""));
  client->SetProxyConfig(*none);
  EXPECT_EQ(read(), "http://yaml-proxy:3128") << "an empty text gives the file's proxy back";
}

TEST_F(DirectClient, TheProxyIsUsedForTheCloudsRequests) {
  // A proxy that cannot be reached shows that requests go through it: the cloud itself
  // would answer.
  Osk::ProxyRecord proxy(osk_http_proxy_new("http://127.0.0.1:1", "", ""));
  const auto client = Make();
  client->SetProxyConfig(*proxy);
  const Thrown thrown = ThrownBy(
      [&] { client->RegisterUserCredentials("admin", "pw-1", "", Options(cloud_.Location())); });
  // Code 3 stands for a failed connection, the same code an unreachable server gives. The message
  // names the cloud's address and not the proxy's.
  EXPECT_EQ(thrown.code, 3u);
  EXPECT_THAT(thrown.message, HasSubstr("can't register a new agent: GET " + cloud_.Location()));
  EXPECT_TRUE(cloud_.Requests().empty());
}

TEST_F(DirectClient, SwitchedOffTlsChecksAreHonouredWithAWarning) {
  home_.Write("etc/ostrel.yaml", "tls:\n  insecure-skip-verify-host: true\n");
  // The capture has to be open before Make(), since the warning is expected without a single
  // request being sent.
  test_support::OskLogCapture log(1);
  Make();
  EXPECT_THAT(log.Text(), HasSubstr("level=warn; message=TLS host name verification"));
  // A switch that is present but false must give no TLS line, so the warning depends on the value
  // and not on the key being there.
  home_.Write("etc/ostrel.yaml", "tls:\n  insecure-skip-verify: false\n");
  test_support::OskLogCapture quiet(1);
  Make();
  EXPECT_THAT(quiet.Text(), Not(HasSubstr("TLS")));
}

}  // namespace
}  // namespace DirectClientTest
