// The direct cloud client's registration and unregistration against the fake cloud: the
// exchange in its order, its bodies byte for byte, what is saved, and what a failure leaves.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "agentcore/config/stored_settings.h"
#include "agentcore/direct/direct_client_fixture.h"
#include "agentcore/records/osk_records.h"

namespace DirectClientTest {
namespace {

using test_support::FakeRoute;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs registration and unregistration over HTTP and compares the recorded requests, the saved
// files and the client's own answers. The full exchange is an account lookup, a password grant, a
// POST of the agent, a client-credentials grant with the id and secret from that POST's answer,
// and a PUT that confirms. Registering with a token starts at the POST, and a non-cloud server
// skips the lookup. A failure at any tested step must leave the files and the loaded values as
// they were. The address and JSON functions are tested directly, without a client or a server.
constexpr const char* kRegistrations = "/api/agent_manager/v2/agent_registrations";

// gethostname need not terminate a name it had to cut. The array is zeroed and its last byte is
// held back from the call, so the result ends properly after at most 63 characters.
std::string Host() {
  std::array<char, 64> name{};
  gethostname(name.data(), name.size() - 1);
  return name.data();
}

TEST_F(DirectClient, RegistrationWithUserAndPasswordInItsOrder) {
  // The space and the @ force percent-encoding in two places, the query of the lookup and the form
  // body of the grant: both must show ops%20admin%40x.
  cloud_.Set("user", "ops admin@x");
  // A unit name is what puts the "units" array into the body. The token test below sets none and
  // expects the array to be missing.
  Osk::GlobalSettings().unitName = "installer";
  const auto client = Make();
  const std::string id = Copied(*client, &Osk::ClientDirect::GetServerId);
  // The added slash must be dropped: the request paths below start with a single slash, and the
  // saved server address equals Location() without it.
  osk_register_info options = Options(cloud_.Location() + "/");
  options.cluster_id = "c-1";
  options.tenant_id = "t-1";
  options.deployment_tag = "d-1";
  options.zmq_public_key = "zk";
  options.oauth_client_secret = "ocs";
  options.origin = "https://portal.test";
  client->RegisterUserCredentials("ops admin@x", "pw-1", "", options);

  // The order follows from the data. The first grant gives the user's token for the POST, the
  // answer to the POST supplies the client id and secret for the second grant as well as the
  // "reg-1" of the PUT, and the PUT needs the token of that second grant.
  EXPECT_THAT(cloud_.Conversation(),
              ElementsAre("GET /api/1/accounts?login=ops%20admin%40x", "POST /api/2/idp/token",
                          std::string("POST ") + kRegistrations, "POST /idp/token",
                          std::string("PUT ") + kRegistrations + "/reg-1"));
  const auto requests = cloud_.Requests();
  EXPECT_EQ(Header(requests[0], "Authorization"), "<none>");
  EXPECT_EQ(requests[1]["body"].asString(),
            "grant_type=password&username=ops%20admin%40x&password=pw-1");
  EXPECT_EQ(Header(requests[1], "Origin"), "https://portal.test");
  EXPECT_EQ(Header(requests[1], "Content-Type"), "application/x-www-form-urlencoded");
  // The comparison is byte for byte, with keys in alphabetical order and no spaces, so a new field
  // has to be added here at its sorted place.
  EXPECT_EQ(requests[2]["body"].asString(),
            R"({"cluster_id":"c-1","core_version":{"current":{"build":"1","release_id":"1.0.1"}},)"
            R"("deployment_tag":"d-1","hostname":")" +
                Host() + R"(","id":")" + id +
                R"(","oauth_client_secret":"ocs",)"
                R"("platform":{"arch":"X64","family":"LINUX","name":"linux"},"tenant_id":"t-1",)"
                R"("units":[{"name":"installer","version":{"current":{"build":"1",)"
                R"("release_id":"0.0.0"}}}],"zmq_agent_public_key":"zk"})");
  EXPECT_EQ(Header(requests[2], "Content-Type"), "application/json");
  EXPECT_EQ(Header(requests[2], "Authorization"), "bearer user-token-1");
  // The origin from the options goes out with the password grant but not with the registration
  // itself.
  EXPECT_EQ(Header(requests[2], "Origin"), "<none>");
  EXPECT_EQ(requests[3]["body"].asString(),
            "grant_type=client_credentials&client_id=agent-client&client_secret=agent-secret");
  EXPECT_EQ(requests[4]["body"].asString(), "");
  // The PUT is sent with the agent's new token and not the user's, so it can only succeed after
  // the new client id and secret have been accepted once. The fake cloud numbers its tokens in one
  // series, hence user-token-1 and then client-token-2.
  EXPECT_EQ(Header(requests[4], "Authorization"), "bearer client-token-2");

  // The record mixes two sources. Cluster, deployment tag and agent key come from the options,
  // while the gateway, identity provider and client credentials come from the answer. The tenant
  // was sent as "t-1" but is saved as "tenant-7", so the server's answer wins.
  Osk::RegistrationData expected;
  expected.isCloud = true;
  expected.serverAddress = cloud_.Location();
  expected.clusterId = "c-1";
  expected.tenantId = "tenant-7";
  expected.gatewayAddresses = {"tcp://gw:7000"};
  expected.gatewayPublicKey = "gw-public-key";
  expected.agentPublicKey = "zk";
  expected.deploymentTag = "d-1";
  expected.idpAddress = cloud_.Location();
  expected.idpName = "cloud-idp";
  expected.clientId = "agent-client";
  expected.clientSecret = "agent-secret";
  expected.agentId = id;
  EXPECT_EQ(Osk::LoadRegistrationData(), expected);
  struct stat oauth {};
  ASSERT_EQ(stat(home_.File("var/ostrel/oauth.yml").c_str(), &oauth), 0);
  // The mask removes the file type bits that st_mode also holds. The client secret belongs in this
  // file, which only its owner can read, and the next check makes sure that reg.yml does not
  // repeat it.
  EXPECT_EQ(oauth.st_mode & 0777, 0600u);
  EXPECT_THAT(home_.Read("var/ostrel/reg.yml"), Not(HasSubstr("agent-secret")));

  EXPECT_TRUE(client->IsRegistered());
  EXPECT_TRUE(client->RegistrationIsCloud());
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::RegistrationGetServerAddress), cloud_.Location());
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::RegistrationGetTenantId), "tenant-7");
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::RegistrationGetClusterId), "c-1");
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::RegistrationGetZmqGatewayAddress), "tcp://gw:7000");
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::RegistrationGetZmqGatewayPublicKey),
            "gw-public-key");
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::GetOAuth2Id), "agent-client");
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::GetOAuth2Secret), "agent-secret");
  EXPECT_EQ(client->GetCachedAccessToken(), "client-token-2") << "the new token is cached";
  // Still the five requests of the exchange: neither the copy-outs nor the cached token above
  // caused another grant.
  EXPECT_EQ(cloud_.Requests().size(), 5u);
  EXPECT_TRUE(Osk::ClientDirect(4).IsRegistered()) << "a new client reads the registration";
}

TEST_F(DirectClient, RegistrationWithATokenNeedsNoLookupAndNoGrant) {
  cloud_.Set("token", "reg-token");
  const auto client = Make();
  client->RegisterToken("reg-token", Options(cloud_.Location()));
  EXPECT_THAT(cloud_.Conversation(),
              ElementsAre(std::string("POST ") + kRegistrations, "POST /idp/token",
                          std::string("PUT ") + kRegistrations + "/reg-1"));
  EXPECT_EQ(Header(cloud_.Requests()[0], "Authorization"), "bearer reg-token");
  // Without a unit name or cluster id the keys are left out altogether, not sent as empty texts.
  const std::string body = cloud_.Requests()[0]["body"].asString();
  EXPECT_THAT(body, Not(HasSubstr("units"))) << "no unit name, no units";
  EXPECT_THAT(body, Not(HasSubstr("cluster_id")));
  EXPECT_THAT(body, HasSubstr(R"("hostname":")"));
  EXPECT_TRUE(client->IsRegistered());
}

TEST_F(DirectClient, ANonCloudServerGetsThePasswordGrantAtIdpToken) {
  const auto client = Make();
  // Server type 1 is treated as non-cloud. The user's grant then goes to /idp/token, the path the
  // agent's own grant uses too, so that path appears twice in the exchange.
  client->RegisterUserCredentials("admin", "pw-1", "", Options(cloud_.Location(), 1));
  EXPECT_THAT(cloud_.Conversation(),
              ElementsAre("POST /idp/token", std::string("POST ") + kRegistrations,
                          "POST /idp/token", std::string("PUT ") + kRegistrations + "/reg-1"));
  EXPECT_FALSE(client->RegistrationIsCloud());
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::RegistrationGetServerAddress), cloud_.Location())
      << "an address with a port keeps it";
  // A non-cloud server is probed at /idp/authorize, where a cloud server is probed at /.ping.
  cloud_.SetRoutes({FakeRoute("HEAD", "/idp/authorize", {{200}})});
  EXPECT_TRUE(client->GetUpstreamStatus().online);
  EXPECT_EQ(cloud_.RequestsTo("HEAD", "/idp/authorize").size(), 1u);
}

TEST(RegistrationAddress, NormalizedAndGivenThePortOfANonCloudServer) {
  struct Case {
    const char* server;
    const char* normalized;
    const char* nonCloud;
  };
  const Case cases[] = {
      {"", "", ""},
      {"host", "https://host", "https://host:9877"},
      {"host:443", "https://host:443", "https://host:443"},
      {"host/", "https://host", "https://host:9877"},
      {"https://host/path", "https://host/path", "https://host:9877/path"},
      {"https://host/a:b", "https://host/a:b", "https://host:9877/a:b"},
      {"http://host:80/x/", "http://host:80/x", "http://host:80/x"},
      {"https://[::1]", "https://[::1]", "https://[::1]:9877"},
      {"https://[::1]:8443", "https://[::1]:8443", "https://[::1]:8443"},
      {"https://user@host", "https://user@host", "https://user@host:9877"},
      {"https://host//", "https://host/", "https://host:9877/"},
      {"HTTP://host", "https://HTTP://host", "https://HTTP://host"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Osk::NormalizeServerUrl(c.server), c.normalized) << c.server;
    // The port step gets the normalized address, as its input is expected to carry a scheme
    // already. An empty address stays empty through both steps.
    EXPECT_EQ(Osk::WithRegistrationPort(Osk::NormalizeServerUrl(c.server)), c.nonCloud) << c.server;
  }
}

TEST(BuildRegistrationBody, LeavesEmptyValuesOutButTheHostName) {
  // Only the id is set. The version and platform blocks appear all the same, and the host name is
  // the one empty value that is still written.
  Osk::RegistrationRequest request;
  request.id = "a1";
  EXPECT_EQ(Osk::ClientDirect::BuildRegistrationBody(request),
            R"({"core_version":{"current":{"build":"1","release_id":"1.0.1"}},"hostname":"",)"
            R"("id":"a1","platform":{"arch":"X64","family":"LINUX","name":"linux"}})");
}

TEST(ParseRegistrationResponse, ReadsTheAnswerAndNamesWhatIsMissing) {
  // The braces are left off so that each case can append members before closing the object. The
  // text holds everything that is required; the gateway is optional.
  const std::string base =
      R"("oauth":{"client_id":"c","client_secret":"s3cr3t"},"tenant":{"id":"t"},)"
      R"("registration_id":"r","idp":{"address":"idp.test/","name":"n"})";
  const Osk::RegistrationResponse plain =
      Osk::ClientDirect::ParseRegistrationResponse("{" + base + "}");
  EXPECT_EQ(plain.idpAddress, "https://idp.test");
  EXPECT_TRUE(plain.gatewayAddresses.empty());
  EXPECT_EQ(plain.gatewayPublicKey, "");
  EXPECT_EQ(plain.tenantUUID, "");
  // Entries that are not strings, here 1 and null, are skipped without an error, and the remaining
  // addresses keep their order.
  const Osk::RegistrationResponse mixed = Osk::ClientDirect::ParseRegistrationResponse(
      "{" + base +
      R"(,"zmq_gateway":{"addresses":[1,"tcp://a",null,"tcp://b"],"public_key":"k"}})");
  EXPECT_THAT(mixed.gatewayAddresses, ElementsAre("tcp://a", "tcp://b"));
  EXPECT_EQ(mixed.gatewayPublicKey, "k");

  struct Case {
    std::string body;
    const char* message;
  };
  // Each text passes the checks before the one it is meant to fail. An array does not count as the
  // "tenant" object. The second "registration_id" replaces the one in the base text, so the parser
  // sees the number 7 and refuses it. A gateway may be missing, but once present it needs both its
  // addresses and its key.
  const Case cases[] = {
      {"{", "can't parse json '(1 byte, not JSON)': syntax error at line 1"},
      {R"({"tenant":{"id":"t"}})", "can't find 'oauth' object in json '"},
      {R"({"oauth":{"client_secret":"s3cr3t"}})", "can't find 'client_id' field in 'oauth' json '"},
      {R"({"oauth":{"client_id":"c","client_secret":"s3cr3t"},"tenant":[]})",
       "can't find 'tenant' object in json '"},
      {R"({"oauth":{"client_id":"c","client_secret":"s3cr3t"},"tenant":{}})",
       "can't find 'id' field in 'tenant' json '"},
      {"{" + base + R"(,"registration_id":7})", "can't find 'registration_id' field in json '"},
      {"{" + base + R"(,"zmq_gateway":{"public_key":"k"}})",
       "can't find 'addresses' array in 'zmq_gateway' json '"},
      {"{" + base + R"(,"zmq_gateway":{"addresses":[]}})",
       "can't find 'public_key' field in 'zmq_gateway' json '"},
  };
  for (const Case& c : cases) {
    const Thrown thrown = ThrownBy([&] { Osk::ClientDirect::ParseRegistrationResponse(c.body); });
    EXPECT_EQ(thrown.code, 4u) << c.body;
    // Only the start is compared, because the message goes on to quote the JSON. The next check
    // makes sure that this quote does not carry the secret.
    EXPECT_THAT(thrown.message, StartsWith(c.message)) << c.body;
    EXPECT_THAT(thrown.message, Not(HasSubstr("s3cr3t"))) << c.body;
  }
}

TEST_F(DirectClient, AnEmptyIdpAddressMakesTheServerTheIdp) {
  cloud_.Set("idp_address", "");
  // A null gateway is accepted like a missing one, and both gateway values then read back as empty
  // texts.
  cloud_.Set("zmq_gateway", Json::Value());
  const auto client = Registered();
  // The second grant of the registration had to reach the same address, since Registered() would
  // have thrown otherwise.
  EXPECT_EQ(Osk::LoadRegistrationData().idpAddress, cloud_.Location());
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::RegistrationGetZmqGatewayAddress), "");
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::RegistrationGetZmqGatewayPublicKey), "");
}

TEST_F(DirectClient, IdsInPathsArePercentEncoded) {
  cloud_.Set("registration_id", "r/1 x");
  cloud_.Set("token", "reg-token");
  // The id has to be saved before Make(), because a client takes its agent id from the saved data
  // when it is constructed.
  Osk::RegistrationData saved;
  saved.agentId = "a/b c";
  Osk::SaveRegistrationData(saved);
  const auto client = Make();
  client->RegisterToken("reg-token", Options(cloud_.Location()));
  // Left as it is, the slash in "r/1 x" would split the id into two path segments and address
  // something else.
  EXPECT_EQ(cloud_.Conversation().back(), std::string("PUT ") + kRegistrations + "/r%2F1%20x");
  client->UnregisterToken("reg-token", false);
  EXPECT_EQ(cloud_.Conversation().back(), "DELETE /api/agent_manager/v2/agents/a%2Fb%20c");
}

TEST_F(DirectClient, AFailureLeavesTheSavedRegistrationAsItWas) {
  // The client is registered first so that there is something to lose: later checks compare both
  // files and the loaded tenant with this state.
  const auto client = Registered();
  const std::string reg = home_.Read("var/ostrel/reg.yml");
  const std::string oauth = home_.Read("var/ostrel/oauth.yml");
  const Osk::RegistrationData before = Osk::LoadRegistrationData();
  struct Case {
    const char* name;
    Json::Value route;
    std::uint32_t code;
    const char* message;
  };
  // The four cases break the exchange at its last step, the password grant, the lookup and the
  // POST. The error of the failed step is wrapped in code 7, and its own code stays readable in
  // the text: 5 for the refused grant, 4 for an answer without a needed field.
  const Case cases[] = {
      {"confirmation refused", FakeRoute("PUT", std::string(kRegistrations) + "/reg-1", {{500}}), 7,
       "internal error has occurred: "},
      {"password grant refused", FakeRoute("POST", "/api/2/idp/token", {{401}}), 7,
       "internal error has occurred: \n\tError Code: 5"},
      {"account without server_url", FakeRoute("GET", "/api/1/accounts", {{200, R"({"x":1})"}}), 7,
       "internal error has occurred: \n\tError Code: 4\n\tDescription: can't find 'server_url' "
       "field in json '{\"x\":1}'"},
      {"registration without tenant",
       FakeRoute("POST", kRegistrations,
                 {{200, R"({"oauth":{"client_id":"c","client_secret":"s"}})"}}),
       7, "internal error has occurred: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The new list replaces the one of the previous round, so just one step is broken at a time
    // and the others get the fake's usual answers.
    cloud_.SetRoutes({c.route});
    const Thrown thrown = ThrownBy(
        [&] { client->RegisterUserCredentials("admin", "pw-1", "", Options(cloud_.Location())); });
    EXPECT_EQ(thrown.code, c.code);
    EXPECT_THAT(thrown.message, StartsWith(c.message));
    EXPECT_EQ(home_.Read("var/ostrel/reg.yml"), reg);
    EXPECT_EQ(home_.Read("var/ostrel/oauth.yml"), oauth);
    // The files alone would not show whether the running client had already switched to the new
    // values.
    EXPECT_EQ(Copied(*client, &Osk::ClientDirect::RegistrationGetTenantId), before.tenantId);
  }
  cloud_.SetRoutes({});
  const Thrown unreachable = ThrownBy(
      [&] { client->RegisterUserCredentials("admin", "pw-1", "", Options("http://127.0.0.1:1")); });
  // A server that cannot be reached is reported as code 3 and not wrapped in code 7. The message
  // names the first request of the exchange, the lookup.
  EXPECT_EQ(unreachable.code, 3u);
  EXPECT_THAT(unreachable.message,
              StartsWith("can't register a new agent: GET http://127.0.0.1:1/api/1/accounts"));
  EXPECT_EQ(Osk::LoadRegistrationData(), before);
}

TEST_F(DirectClient, RegistrationNeedsAServerAndCredentials) {
  const auto client = Make();
  const std::string reg = home_.Read("var/ostrel/reg.yml");
  // An empty password, an empty token and an empty server are each refused with code 1 before
  // anything is sent or written.
  EXPECT_EQ(ThrownBy([&] {
              client->RegisterUserCredentials("admin", "", "", Options(cloud_.Location()));
            }).code,
            1u);
  EXPECT_EQ(ThrownBy([&] { client->RegisterToken("", Options(cloud_.Location())); }).code, 1u);
  EXPECT_EQ(ThrownBy([&] { client->RegisterToken("t", Options("")); }).code, 1u);
  EXPECT_TRUE(cloud_.Requests().empty());
  EXPECT_EQ(home_.Read("var/ostrel/reg.yml"), reg);
}

TEST_F(DirectClient, DeleteAgentEmptiesTheRegistration) {
  cloud_.Set("token", "reg-token");
  const auto client = Registered();
  const std::string id = Copied(*client, &Osk::ClientDirect::GetServerId);
  // The server refuses the DELETE, so the agent still exists there. The registration must then
  // survive in memory and on disk, or it could not be removed later.
  cloud_.SetRoutes({FakeRoute("DELETE", "/api/agent_manager/v2/agents/" + id, {{500, "busy"}})});
  EXPECT_EQ(ThrownBy([&] { client->UnregisterToken("reg-token", true); }).code, 7u);
  EXPECT_TRUE(client->IsRegistered()) << "a failed DELETE keeps the registration";
  EXPECT_TRUE(Osk::LoadRegistrationData().serverAddress == cloud_.Location());

  cloud_.SetRoutes({});
  client->UnregisterUserCredentials("admin", "pw-1", "", false);
  const std::vector<std::string> conversation = cloud_.Conversation();
  // Only the last two entries are compared, because the list also holds the registration and the
  // refused DELETE. No lookup comes before the grant this time.
  EXPECT_THAT(std::vector<std::string>(conversation.end() - 2, conversation.end()),
              ElementsAre("POST /api/2/idp/token", "DELETE /api/agent_manager/v2/agents/" + id));
  const auto deleted = cloud_.RequestsTo("DELETE", "/api/agent_manager/v2/agents/" + id).back();
  EXPECT_THAT(Header(deleted, "Authorization"), StartsWith("bearer user-token-"));
  EXPECT_FALSE(client->IsRegistered());
  // The agent id goes together with the rest, and this client does not make a new one. Only the
  // next construction finds the id missing and creates another.
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::GetServerId), "");
  EXPECT_EQ(Osk::LoadRegistrationData(), Osk::RegistrationData());
  EXPECT_EQ(Copied(*client, &Osk::ClientDirect::GetOAuth2Secret), "");

  const Thrown again = ThrownBy([&] { client->UnregisterToken("reg-token", false); });
  EXPECT_EQ(again.code, 6u);
  EXPECT_EQ(again.message, "Server URL is empty");
  // Neither a server nor credentials are present here. Code 1 instead of 6 shows that the
  // credentials are checked first.
  EXPECT_EQ(ThrownBy([&] { client->UnregisterUserCredentials("", "", "", true); }).code, 1u);
  EXPECT_NE(Copied(*Make(), &Osk::ClientDirect::GetServerId), "")
      << "the next client makes a new id";
}

}  // namespace
}  // namespace DirectClientTest
