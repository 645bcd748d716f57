// The local-service client against the fake service: connecting, tokens, Execute's token
// refresh and reconnection, and the faults it must survive without hanging.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "agentcore/crypto/rsa_key_pair.h"
#include "agentcore/local/local_client_fixture.h"
#include "support/osk_log_capture.h"
#include "support/rsa_key_files.h"
#include "support/temp_dir.h"

namespace LocalClientTest {
namespace {

using test_support::FakeAnswer;
using test_support::FakeRoute;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Follows the client through sign-on, token refresh, reconnection and abort, mostly by comparing
// the fake service's record of requests with the exact order expected. A sign-on asks for the
// status and the client credentials over the socket, then fetches a token over TCP, and operations
// carry that token. The service numbers the tokens it issues, so a value such as token-3 tells how
// many were granted before it. Failures are read through ThrownBy as codes. The last two tests
// replace the service with a connection in memory, so that they can act in the middle of a
// location refresh.
TEST_F(LocalClient, SignOnGoesOverTheSocketAndTheTokenToTheLocation) {
  const auto client = Connected();
  EXPECT_EQ(ServerId(*client), "4f1c2e9a-agent");
  EXPECT_THAT(service_.Conversation(),
              ElementsAre("GET /api/agent/v1/status socket", "POST /idp/clients socket",
                          "POST /idp/token tcp", "GET /api/agent/v1/id tcp"));
  // The loop covers the socket and the TCP requests alike, so both transports must add the two
  // headers.
  for (const Json::Value& request : service_.Requests()) {
    EXPECT_EQ(Header(request, "User-Agent"), "osk-c/1.0");
    EXPECT_EQ(Header(request, "X-Unit-Name"), "installer");
  }
  EXPECT_EQ(Header(Last("POST", "/idp/clients"), "Authorization"), "<none>");
  const Json::Value token = Last("POST", "/idp/token");
  EXPECT_EQ(Header(token, "Authorization"), "<none>") << "the credentials are in the form";
  EXPECT_EQ(token["form"]["grant_type"].asString(), "client_credentials");
  EXPECT_EQ(token["form"]["client_id"].asString(), "unit-client");
  EXPECT_EQ(token["form"]["client_secret"].asString(), "unit-secret");
  EXPECT_EQ(Header(Last("GET", "/api/agent/v1/id"), "Authorization"), "Bearer token-1");
  EXPECT_EQ(client->Mode(), Osk::ConnectMode::kSingleSignOn);
}

TEST_F(LocalClient, ASecretWithAmpersandAndPlusArrivesIntactAndIsNeverLogged) {
  // Each special character would change the value if the form were not percent-encoded: & would
  // end the field, + and %20 would both decode to a space. SENTINEL is the part searched for in
  // the log.
  const std::string secret = "p&ss+w=rd%20SENTINEL";
  service_.Set("client_secret", secret);
  // The capture has to include debug lines, since the checks below look for them and the secret
  // must be absent even at that level.
  test_support::OskLogCapture log(3);
  const auto client = Connected();
  char buffer[256];
  std::size_t needed = 0;
  client->GetOAuth2Secret(buffer, sizeof buffer, &needed);
  EXPECT_EQ(buffer, secret);
  client->GetAuthToken(buffer, "scope one&two", sizeof buffer, &needed);
  const auto tokens = service_.RequestsTo("POST", "/idp/token");
  // One request comes from the sign-on and one from GetAuthToken, and both have to encode the
  // secret.
  ASSERT_EQ(tokens.size(), 2u);
  for (const Json::Value& request : tokens) {
    EXPECT_EQ(request["form"]["client_secret"].asString(), secret);
  }
  EXPECT_EQ(tokens[1]["form"]["scope"].asString(), "scope one&two");
  EXPECT_EQ(std::string(buffer), "token-2-scope one&two");
  EXPECT_THAT(log.Text(), Not(HasSubstr("SENTINEL")));
  EXPECT_THAT(log.Text(), HasSubstr("level=dbg; message=performing POST request to "));
  EXPECT_THAT(log.Text(), testing::ContainsRegex("level=dbg; message=[^\n]+ \\(cURL handle 0x"))
      << "libcurl's informational lines at the debug level";
}

TEST_F(LocalClient, UnusableSignOnAndTokenAnswersAreCode4) {
  struct Case {
    const char* setting;
    Json::Value value;
  };
  // Each row breaks one field of an otherwise good answer by its JSON type: a number for the
  // client id, then a real and a string for the lifetime, which has to be an integer.
  const Case cases[] = {{"client_id", 7}, {"expires_in", 3600.0}, {"expires_in", "3600"}};
  for (const Case& c : cases) {
    service_.Set("client_secret", "SENTINEL");
    service_.Set(c.setting, c.value);
    test_support::OskLogCapture log;
    const auto client = Make();
    EXPECT_EQ(ThrownBy([&] { client->ConnectSingleSignOn(); }).code, 4u) << c.setting;
    // A sign-on that fails at the token leaves the client unconnected, even though the client
    // credentials request came first.
    EXPECT_EQ(client->Mode(), Osk::ConnectMode::kNotConnected);
    EXPECT_THAT(log.Text(), Not(HasSubstr("SENTINEL")));
    // Puts the good value back so that the next row fails for its own reason. The setting is
    // compared as std::string because comparing two char pointers would compare addresses.
    service_.Set(c.setting, c.setting == std::string("client_id") ? Json::Value("unit-client")
                                                                  : Json::Value(3600));
  }
}

TEST_F(LocalClient, ATokenWithLessThan30SecondsLeftIsRefreshedBeforeEachOperation) {
  // One second under the limit of 30, so every token counts as due for refresh on arrival. The
  // sign-on gets token-1, and the two ServerId calls fetch token-2 and token-3 before they send
  // their own requests.
  service_.Set("expires_in", 29);
  const auto client = Connected();
  ServerId(*client);
  ServerId(*client);
  EXPECT_THAT(service_.Conversation(),
              ElementsAre("GET /api/agent/v1/status socket", "POST /idp/clients socket",
                          "POST /idp/token tcp", "POST /idp/token tcp", "GET /api/agent/v1/id tcp",
                          "POST /idp/token tcp", "GET /api/agent/v1/id tcp"));
  EXPECT_EQ(Header(Last("GET", "/api/agent/v1/id"), "Authorization"), "Bearer token-3");
}

TEST_F(LocalClient, A401GetsOneTokenRefreshAndOneMoreRun) {
  const auto client = Connected();
  // The answers are served in order: the 401 makes the client fetch token-2, and the second run
  // gets the id.
  service_.SetRoutes(
      {FakeRoute("GET", "/api/agent/v1/id",
                 {ErrorAnswer(401, "IDP", "UNAUTHORIZED"), JsonAnswer(R"({"id":"x"})")})});
  EXPECT_EQ(ServerId(*client), "x");
  const auto ids = service_.RequestsTo("GET", "/api/agent/v1/id");
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(Header(ids[0], "Authorization"), "Bearer token-1");
  EXPECT_EQ(Header(ids[1], "Authorization"), "Bearer token-2");
  // The single answer repeats, so the run after the refresh fails too. That adds two id requests,
  // making four, and one token request, making three.
  service_.SetRoutes({FakeRoute("GET", "/api/agent/v1/id", {ErrorAnswer(401, "IDP", "X")})});
  EXPECT_EQ(ThrownBy([&] { ServerId(*client); }).status, 401) << "the second 401 is raised";
  EXPECT_EQ(service_.RequestsTo("GET", "/api/agent/v1/id").size(), 4u);
  EXPECT_EQ(service_.RequestsTo("POST", "/idp/token").size(), 3u);
}

TEST_F(LocalClient, ADependencyErrorOfTheServiceIsRaisedAtOnce) {
  const auto client = Connected();
  // The status is again 401, but DEPENDENCY_ERROR in the answer rules out a refresh: a new token
  // would not help. The counts of one id request and one token request, the latter from the
  // sign-on, show that nothing was repeated.
  service_.SetRoutes(
      {FakeRoute("GET", "/api/agent/v1/id", {ErrorAnswer(401, "AGENT_CORE", "DEPENDENCY_ERROR")})});
  const Thrown thrown = ThrownBy([&] { ServerId(*client); });
  EXPECT_EQ(thrown.status, 401);
  EXPECT_EQ(thrown.code, 5u);
  EXPECT_EQ(thrown.url, "GET /api/agent/v1/id");
  EXPECT_EQ(service_.RequestsTo("GET", "/api/agent/v1/id").size(), 1u);
  EXPECT_EQ(service_.RequestsTo("POST", "/idp/token").size(), 1u);
}

TEST_F(LocalClient, ExpiredClientCredentialsMakeItSignOnAgainAndRepeatTheTokenRequest) {
  const auto client = Connected();
  // The service now expects another client id, so the credentials the client holds from its
  // sign-on are refused with 401.
  service_.Set("client_id", "renewed-client");
  test_support::OskLogCapture log(2);
  // Four token requests are sent but only three granted: token-1 at the first sign-on, a refusal,
  // token-2 at the second sign-on, and token-3 for the repeated request, which is the one
  // returned.
  EXPECT_EQ(client->RefreshToken(), "token-3") << "the sign-on got token-2";
  EXPECT_THAT(
      service_.Conversation(),
      ElementsAre("GET /api/agent/v1/status socket", "POST /idp/clients socket",
                  "POST /idp/token tcp", "POST /idp/token tcp", "GET /api/agent/v1/status socket",
                  "POST /idp/clients socket", "POST /idp/token tcp", "POST /idp/token tcp"));
  EXPECT_EQ(Last("POST", "/idp/token")["form"]["client_id"].asString(), "renewed-client");
  EXPECT_THAT(log.Lines(),
              testing::IsSupersetOf(
                  {"level=warn; message=token request failed with 401. Client Id and Secret are "
                   "expired or not valid. Trying to reconnect...",
                   "level=inf; message=reconnected, now repeat a token's request..",
                   "level=inf; message=new token has been received"}));
}

TEST_F(LocalClient, OtherConnectModes) {
  auto client = Make();
  // The empty secret is refused with code 5 before anything is sent, as the empty list of token
  // requests shows.
  EXPECT_EQ(ThrownBy([&] { client->ConnectClientCredentials("unit-client", ""); }).code, 5u);
  EXPECT_TRUE(service_.RequestsTo("POST", "/idp/token").empty());
  client->ConnectClientCredentials("unit-client", "unit-secret");
  EXPECT_EQ(client->Mode(), Osk::ConnectMode::kClientCredentials);
  // Credentials given by the caller go straight to the token request, so this mode skips
  // /idp/clients.
  EXPECT_TRUE(service_.RequestsTo("POST", "/idp/clients").empty());
  // The same client object changes mode here and below; each connect replaces what a later
  // Reconnect will use.
  client->ConnectUserPassword("admin", "pw");
  EXPECT_EQ(Header(Last("POST", "/idp/clients"), "Authorization"),
            "Basic " + std::string("YWRtaW46cHc="));
  client->ConnectBearer("presented");
  EXPECT_EQ(Header(Last("POST", "/idp/clients"), "Authorization"), "Bearer presented");
  client->Reconnect();
  EXPECT_EQ(Header(Last("POST", "/idp/clients"), "Authorization"), "Bearer presented")
      << "a reconnect presents the token again";
  EXPECT_EQ(client->Mode(), Osk::ConnectMode::kBearer);
}

TEST_F(LocalClient, AKeyPairSignsTheSignOnAndIsKeptForAReconnect) {
  test_support::TempDir keys;
  const test_support::RsaKeyFiles files(keys.path());
  auto client = Make();
  {
    // The handle is released at the end of this block, before Reconnect signs again, so the client
    // must hold on to the key itself and not depend on the caller's handle.
    const Osk::RsaKeyPairHandle pair = Osk::LoadSharedKeyPair(keys.path());
    client->ConnectKeyPair(pair.get());
  }
  const std::string first = Header(Last("POST", "/idp/clients"), "Authorization");
  EXPECT_THAT(first, testing::StartsWith("Bearer pki."));
  EXPECT_EQ(client->Mode(), Osk::ConnectMode::kKeyPair);
  client->Reconnect();
  const std::string again = Header(Last("POST", "/idp/clients"), "Authorization");
  EXPECT_THAT(again, testing::StartsWith("Bearer pki."));
  service_.Set("check_tokens", false);
  service_.SetRoutes({FakeRoute("GET", "/api/agent/v1/env",
                                {JsonAnswer(R"({"tempDirectory":")" + keys.path() + "\"}")})});
  auto shared = Make();
  // With a null pair the client asks the service for its environment and loads the key pair from
  // tempDirectory, which the route above points at the test's key files. The single request for
  // the environment shows that the first part, with a pair of its own, did not ask.
  shared->ConnectKeyPair(nullptr);
  EXPECT_EQ(service_.RequestsTo("GET", "/api/agent/v1/env").size(), 1u);
  EXPECT_THAT(Header(Last("POST", "/idp/clients"), "Authorization"),
              testing::StartsWith("Bearer pki."));
}

TEST_F(LocalClient, ReconnectingANeverConnectedClientIsRefusedAfterTheLocationRefresh) {
  auto client = Make();
  const Thrown thrown = ThrownBy([&] { client->Reconnect(); });
  EXPECT_EQ(thrown.code, 7u);
  EXPECT_EQ(thrown.message, "reconnection for not connected client is impossible");
  // Two status requests by the time of the refusal show that the location is looked up before the
  // client checks whether it was ever connected.
  EXPECT_EQ(service_.RequestsTo("GET", "/api/agent/v1/status").size(), 2u);
  // A client with no connection object at all fails differently, with code 3 instead of 7.
  Osk::OskClient unconnected(nullptr);
  const Thrown none = ThrownBy([&] { unconnected.GetProxyConfig(); });
  EXPECT_EQ(none.code, 3u);
  EXPECT_EQ(none.message, "client is not connected");
}

TEST_F(LocalClient, AServiceRestartedOnANewPortIsFoundAgain) {
  const auto client = Connected();
  const std::string before = service_.Location();
  FakeAnswer restart;
  // The first id request makes the service restart, so the client loses the connection, has to
  // find the new port, and only then reaches the second answer.
  restart.action = "restart";
  restart.restartAfterMs = 300;
  service_.SetRoutes(
      {FakeRoute("GET", "/api/agent/v1/id", {restart, JsonAnswer(R"({"id":"after"})")})});
  test_support::OskLogCapture log(1);
  EXPECT_EQ(ServerId(*client), "after");
  EXPECT_NE(service_.Location(), before);
  char location[256];
  std::size_t needed = 0;
  client->GetServerLocation(location, sizeof location, &needed);
  // The client reports the new location, so the refresh replaced the stored one and did not just
  // serve the single retry.
  EXPECT_EQ(location, service_.Location());
  EXPECT_THAT(log.Text(),
              HasSubstr("level=warn; message=reconnecting to ostrel after connection error"));
}

TEST_F(LocalClient, AServiceThatNeverAnswersEndsInCode3WithinTheBudget) {
  const auto client = Connected();
  // Set after the sign-on so that only the stalled request is cut at 300 ms. It has to stay below
  // the 1000 ms budget for an attempt to end in time to be retried.
  Osk::GlobalSettings().defaultRequestTimeoutMs = 300;
  FakeAnswer silent;
  silent.action = "stall";
  service_.SetRoutes({FakeRoute("GET", "/api/agent/v1/id", {silent})});
  client->SetRetryPolicy(1000, nullptr, nullptr);
  const auto start = std::chrono::steady_clock::now();
  const Thrown thrown = ThrownBy([&] { ServerId(*client); });
  EXPECT_EQ(thrown.code, 3u);
  EXPECT_THAT(thrown.message, testing::StartsWith("operation failed after "));
  // The limit is far above the budget to allow for slow machines; it is there to catch a hang, not
  // to measure the waits.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

TEST_F(LocalClient, AbortAllEndsAWaitAndTheRunningTransfersAndSparesTheNextRequest) {
  const auto client = Connected();
  // The budget has to exceed the 60 s of Retry-After, or the first call could give up by itself
  // instead of waiting until it is aborted.
  client->SetRetryPolicy(120000, nullptr, nullptr);
  FakeAnswer busy = ErrorAnswer(503, "AGENT_CORE", "BUSY");
  busy.headers.emplace_back("Retry-After", "60");
  FakeAnswer slow(200, "late");
  slow.delayMs = 20000;
  service_.SetRoutes(
      {FakeRoute("GET", "/api/agent/v1/id", {busy}), FakeRoute("GET", "/slow", {slow})});
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates under them.
  std::vector<Thrown> thrown(3);
  std::vector<std::thread> threads;
  threads.emplace_back([&] { thrown[0] = ThrownBy([&] { ServerId(*client); }); });
  for (int i = 1; i < 3; ++i) {
    // The index is captured by value because the loop goes on changing its variable while the
    // threads run.
    threads.emplace_back([&, i] {
      Osk::OskRequest request;
      request.method = "GET";
      request.path = "/slow";
      thrown[i] = ThrownBy([&] { client->HttpRoundtrip(request, true); });
    });
  }
  // Aborting too early would miss calls that have not started, so the test waits until the service
  // has seen both transfers and the busy request.
  while (service_.RequestsTo("GET", "/slow").size() < 2 ||
         service_.RequestsTo("GET", "/api/agent/v1/id").empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The service records a request before the client has read the answer; this pause gives the
  // first thread time to take the 503 and enter its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  client->AbortAll();
  Osk::OskRequest next;
  next.method = "GET";
  next.path = "/api/agent/v1/status";
  // Sent right after the abort, this request must succeed: an abort ends what is running and must
  // not linger as a flag that stops later requests.
  const auto response = client->HttpRoundtrip(next, true);
  // The threads write to thrown, so they have to finish before it is read.
  for (std::thread& thread : threads) thread.join();
  // The slow answer takes 20 s and the wait 60 s, so finishing within 5 s can only come from the
  // abort.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(thrown[0].code, 12u);
  EXPECT_EQ(thrown[0].message, "the request is aborted by client");
  EXPECT_EQ(thrown[1].code, 12u);
  EXPECT_EQ(thrown[2].code, 12u);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(service_.RequestsTo("GET", "/api/agent/v1/id").size(), 1u) << "no further attempt";
}

// A connection in memory: tokens for the stored credentials, and a location refresh that
// runs what the test gives it.
class InMemoryConnection : public Osk::OskConnection {
 public:
  std::string PerformRequestForBody(const Osk::OskRequest& request) override {
    // An hour's lifetime keeps token refreshes out of these tests. Any other path fails as a lost
    // connection, code 3.
    if (request.path == "/idp/token") return R"({"access_token":"t","expires_in":3600})";
    throw Osk::OskErrorException(3, "down");
  }
  std::string GetUnitName() override { return "unit"; }
  Osk::OskResponse PerformRequest(const Osk::OskRequest&) override { return {}; }
  std::string GetLocation() override { return ""; }
  void RefreshLocation() override {
    // Counted before the callback runs, so the callback sees the number of the current refresh,
    // starting at 1.
    ++refreshes;
    if (onRefresh) onRefresh();
  }
  void AbortAll() override {}

  std::function<void()> onRefresh;
  int refreshes = 0;
};

TEST(LocalClientReconnect, AReconnectInsideAReconnectIsRefusedAndNotRetried) {
  test_support::ScopedOskSettings keep;
  const auto connection = std::make_shared<InMemoryConnection>();
  Osk::OskClient client(connection);
  client.ConnectClientCredentials("id", "secret");
  // The outer Reconnect refreshes the location, which calls Reconnect again on the same client.
  // The inner call is refused before it refreshes anything, and its error ends the outer one, so
  // the count stays at 1.
  connection->onRefresh = [&] { client.Reconnect(); };
  const Thrown thrown = ThrownBy([&] { client.Reconnect(); });
  EXPECT_EQ(thrown.code, 7u);
  EXPECT_EQ(thrown.message, "reentrant reconnection attempt");
  EXPECT_EQ(connection->refreshes, 1);
  connection->onRefresh = nullptr;
  client.Reconnect();
  EXPECT_EQ(connection->refreshes, 2) << "the flag is cleared after a failed reconnect";
}

TEST(LocalClientReconnect, ALostConnectionInsideAReconnectIsRetriedWithoutAnotherReconnect) {
  test_support::ScopedOskSettings keep;
  // Limits the retries inside a reconnect, which have a policy of their own apart from the
  // client's.
  Osk::GlobalSettings().reconnectPolicy.timeLimitMs = 600;
  const auto connection = std::make_shared<InMemoryConnection>();
  Osk::OskClient client(connection);
  client.ConnectClientCredentials("id", "secret");
  connection->onRefresh = [&] {
    // Refreshes 1 and 2 fail as lost connections and the third succeeds. If such a failure started
    // another reconnect, that one would be refused with code 7, as in the test above.
    if (connection->refreshes < 3) throw Osk::OskErrorException(3, "still down");
  };
  client.Reconnect();
  EXPECT_EQ(connection->refreshes, 3);
}

}  // namespace
}  // namespace LocalClientTest
