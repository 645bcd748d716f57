// The local-service client's operations against the fake service: what each sends, how
// its answer is read, and which failures of a caller's own request are delivered.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "agentcore/crypto/base64_text.h"
#include "agentcore/local/local_client_fixture.h"
#include "support/osk_log_capture.h"

namespace LocalClientTest {
namespace {

using test_support::FakeAnswer;
using test_support::FakeRoute;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks the client's operations one by one: a test scripts the answers of a path with SetRoutes,
// calls the operation, and then inspects the recorded request and the value or exception that came
// back. Answers of one route are served in order and the last one repeats. The record of requests
// outlives a change of routes, so counts add up over a whole test. Buffer operations report the
// needed size including the terminating null.
constexpr const char* kRegistration = "/api/agent/v1/registration";

// Sets only the method and path, so any header seen at the service was added by the client.
Osk::OskRequest Caller(const std::string& method, const std::string& path) {
  Osk::OskRequest request;
  request.method = method;
  request.path = path;
  return request;
}

TEST_F(LocalClient, HttpRoundtripCompletesTheCallersRequest) {
  const auto client = Connected();
  service_.SetRoutes({FakeRoute("POST", "/mine", {{201, "made"}})});
  Osk::OskRequest request = Caller("POST", "/mine");
  request.body = "{}";
  const auto response = client->HttpRoundtrip(request, true);
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "made");
  EXPECT_EQ(response->target, "POST /mine");
  EXPECT_TRUE(request.headerLines.empty()) << "the caller's request is left as it was";
  const Json::Value sent = Last("POST", "/mine");
  EXPECT_EQ(Header(sent, "Authorization"), "Bearer token-1");
  EXPECT_EQ(Header(sent, "Expect"), "<none>") << "the empty Expect line keeps 100-continue off";
  // An Authorization line from the caller takes precedence, and the client does not put its own
  // token in its place.
  request.headerLines = {"Authorization: Bearer own"};
  client->HttpRoundtrip(request, true);
  EXPECT_EQ(Header(Last("POST", "/mine"), "Authorization"), "Bearer own");
}

TEST_F(LocalClient, HttpRoundtripDeliversAnswersOfOthersAndRaisesTheServicesOwnErrors) {
  struct Case {
    const char* name;
    FakeAnswer answer;
    bool serviceErrors;
    // Raised and delivered exclude each other: a row with 0 expects an exception and no response
    // object.
    int delivered;     // the status delivered; 0: raised
    std::size_t runs;  // requests sent
  };
  // A 5xx of the service itself is retried: waits of 500 and 100 ms within the budget.
  const Case cases[] = {
      {"404 without JSON", {404, "not here"}, true, 404, 1},
      {"500 of the service", ErrorAnswer(500, "AGENT_CORE", "BROKEN"), true, 0, 3},
      {"500 of the service, unflagged", ErrorAnswer(500, "AGENT_CORE", "BROKEN"), false, 500, 3},
      {"502 relayed", ErrorAnswer(502, "CLOUD", "BAD_GATEWAY"), true, 502, 1},
      {"401 after the refresh", ErrorAnswer(401, "AGENT_CORE", "UNAUTHORIZED"), true, 401, 2},
  };
  const auto client = Connected();
  // The two waits of a retried 500 use up exactly these 600 ms, so the third run is the last.
  client->SetRetryPolicy(600, nullptr, nullptr);
  for (const Case& c : cases) {
    service_.SetRoutes({FakeRoute("GET", "/theirs", {c.answer})});
    // Requests of earlier rows stay on record, so each row counts from here.
    const std::size_t before = service_.RequestsTo("GET", "/theirs").size();
    std::unique_ptr<Osk::OskResponse> response;
    // The 502 names another domain than the service's own, so it is neither retried nor raised.
    // The 401 runs twice, once before and once after a token refresh, and is then delivered, where
    // the client's own operations raise it.
    const Thrown thrown = ThrownBy(
        [&] { response = client->HttpRoundtrip(Caller("GET", "/theirs"), c.serviceErrors); });
    EXPECT_EQ(service_.RequestsTo("GET", "/theirs").size() - before, c.runs) << c.name;
    if (c.delivered == 0) {
      EXPECT_EQ(thrown.status, 500) << c.name;
      EXPECT_EQ(response, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(response, nullptr) << c.name;
    EXPECT_EQ(response->status, c.delivered) << c.name;
    EXPECT_EQ(response->body, c.answer.body) << c.name;
  }
  FakeAnswer cut;
  cut.action = "close";
  service_.SetRoutes({FakeRoute("GET", "/theirs", {cut})});
  Osk::OskRequest request = Caller("GET", "/theirs");
  // The request's own policy of 1 ms replaces the client's 600, so the cut connection fails
  // without a long wait.
  request.retryPolicy.timeLimitMs = 1;
  EXPECT_EQ(ThrownBy([&] { client->HttpRoundtrip(request, true); }).code, 3u)
      << "no answer at all is raised";
}

TEST_F(LocalClient, RegistrationOperationsSendTheirBodiesAndForwardAuthorizations) {
  const auto client = Connected();
  const std::string answer =
      R"({"cloud":true,"server":"https://cloud","tenantId":"t","tenantUUID":"u"})";
  service_.SetRoutes({FakeRoute("PUT", kRegistration, {JsonAnswer(answer)}),
                      FakeRoute("DELETE", kRegistration, {{204}})});
  // Zeroed first, so that the options not set here appear in the body as false or as an empty
  // string.
  osk_register_info options{};
  options.server = "https://cloud";
  options.tenant_id = "t";
  client->RegisterUserCredentials("user", "pa:ss", "", options);
  Json::Value put = Last("PUT", kRegistration);
  // Compared as text, so the order of the keys and the escaped slashes matter as well as the
  // values.
  EXPECT_EQ(put["body"].asString(),
            R"({"clean":false,"cloud":true,"clusterId":"","server":"https:\/\/cloud",)"
            R"("tenantId":"t"})");
  // The password contains a colon on purpose. Basic credentials are split at the first colon, so
  // user:pa:ss still gives the password pa:ss.
  EXPECT_EQ(Header(put, "X-Forward-Authorization"), "Basic " + Osk::Base64Encode("user:pa:ss"));
  EXPECT_EQ(Header(put, "Content-Length"), std::to_string(put["body"].asString().size()));
  EXPECT_EQ(Header(put, "Expect"), "<none>");
  EXPECT_EQ(service_.Conversation().back(), "POST /idp/token tcp") << "a new token follows";
  // A one-time code that is not empty changes the scheme from Basic to Totp and becomes a third
  // part after the password.
  client->RegisterUserCredentials("user", "pw", "123456", options);
  EXPECT_EQ(Header(Last("PUT", kRegistration), "X-Forward-Authorization"),
            "Totp " + Osk::Base64Encode("user:pw:123456"));
  client->RegisterToken("", options);
  // The raw header lines are searched because an empty token leaves only the scheme and a trailing
  // space, which has to be matched exactly.
  const Json::Value raw = Last("PUT", kRegistration)["raw"];
  EXPECT_NE(std::find(raw.begin(), raw.end(), Json::Value("X-Forward-Authorization: Bearer ")),
            raw.end())
      << "an empty token still sends the header";
  client->RegisterRefreshToken("r", "c", "", "https://s", options);
  // The empty third argument is left out of the JSON, not sent as an empty string.
  EXPECT_EQ(Header(Last("PUT", kRegistration), "X-Forward-Authorization"),
            R"(RefreshToken {"clientId":"c","refreshToken":"r","serverUrl":"https:\/\/s"})");
  client->RefreshRegistration();
  put = Last("PUT", kRegistration);
  // A refresh sends an empty object, not an empty body, hence the length of 2, and no
  // authorization to forward.
  EXPECT_EQ(put["body"].asString(), "{}");
  EXPECT_EQ(Header(put, "Content-Length"), "2");
  EXPECT_EQ(Header(put, "X-Forward-Authorization"), "<none>");
  // The enrollment answer is plain text, which must not matter: a 202 is enough for success,
  // unlike a registration, whose answer is parsed.
  service_.SetRoutes({FakeRoute("PUT", "/api/agent/v1/enrollment", {{202, "accepted, no JSON"}}),
                      FakeRoute("DELETE", kRegistration, {{204}})});
  client->RegisterEnrollmentToken("et", "https://e");
  const Json::Value enroll = Last("PUT", "/api/agent/v1/enrollment");
  EXPECT_EQ(enroll["body"].asString(), R"({"enrollment_token":"et","server":"https:\/\/e"})");
  EXPECT_EQ(Header(enroll, "X-Forward-Authorization"), "<none>");
  client->UnregisterUserCredentials("user", "pw", "", true);
  client->UnregisterToken("tok", false);
  client->Unregister(false);
  // The force argument travels in the query, so forced and unforced requests are counted under
  // different paths.
  const auto deletes = service_.RequestsTo("DELETE", kRegistration + std::string("?force=true"));
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(Header(deletes[0], "X-Forward-Authorization"), "Basic " + Osk::Base64Encode("user:pw"));
  const auto unforced = service_.RequestsTo("DELETE", kRegistration + std::string("?force=false"));
  ASSERT_EQ(unforced.size(), 2u);
  EXPECT_EQ(Header(unforced[0], "X-Forward-Authorization"), "Bearer tok");
  // Without credentials of a user only the client's own token is sent, and nothing is forwarded.
  EXPECT_EQ(Header(unforced[1], "X-Forward-Authorization"), "<none>");
  EXPECT_EQ(Header(unforced[1], "Authorization"), "Bearer token-3");
  EXPECT_EQ(unforced[1]["body"].asString(), "");
}

TEST_F(LocalClient, AnAcceptedRegistrationAnsweredInAnotherFormIsCode4AndMasked) {
  const auto client = Connected();
  // The status is a success but the cloud and tenant fields are missing, so the answer cannot be
  // read as a registration. The secret is there to test the masking.
  service_.SetRoutes({FakeRoute("PUT", kRegistration,
                                {JsonAnswer(R"({"server":"s","oauthClientSecret":"SENTINEL"})")})});
  test_support::OskLogCapture log;
  osk_register_info options{};
  options.server = "s";
  EXPECT_EQ(ThrownBy([&] { client->RegisterToken("t", options); }).code, 4u);
  // The malformed answer is logged for diagnosis with the value of oauthClientSecret replaced by
  // ***, while the other fields stay readable.
  EXPECT_THAT(log.Lines(), ElementsAre("level=err; message=registration response malformed "
                                       "'{\"oauthClientSecret\":\"***\",\"server\":\"s\"}'"));
}

TEST_F(LocalClient, RegistrationReadsAskTheServiceEachTime) {
  const auto client = Connected();
  service_.SetRoutes(
      {FakeRoute("GET", kRegistration,
                 {JsonAnswer(R"({"cloud":false,"server":"","tenantId":"t","tenantUUID":"u"})"),
                  JsonAnswer(R"({"cloud":false,"server":"srv","tenantId":"t","tenantUUID":"u"})"),
                  JsonAnswer(R"({"cloud":true,"server":null,"tenantId":"t"})")})});
  // An empty server address means not registered, so the first answer gives false and the second,
  // with srv, gives true. The third has a null server and no tenantUUID and counts as malformed,
  // not as unregistered.
  EXPECT_FALSE(client->IsRegistered());
  EXPECT_TRUE(client->IsRegistered());
  EXPECT_EQ(ThrownBy([&] { client->IsRegistered(); }).code, 4u);
  service_.SetRoutes({FakeRoute(
      "GET", kRegistration,
      {JsonAnswer(R"({"cloud":false,"server":"srv","tenantId":"ten","tenantUUID":"uuid"})")})});
  char buffer[64];
  std::size_t needed = 0;
  client->RegistrationGetClusterId(buffer, sizeof buffer, &needed);
  // The answer has no clusterId, which reads as an empty string: one byte, for the terminating
  // null.
  EXPECT_EQ(needed, 1u);
  EXPECT_STREQ(buffer, "");
  client->RegistrationGetTenantUUID(buffer, sizeof buffer, &needed);
  EXPECT_STREQ(buffer, "uuid");
  EXPECT_FALSE(client->RegistrationIsCloud());
  // The address srv needs 4 bytes with its terminator and the caller offers 3, so the call fails
  // with code 11. The needed size is still set, which lets a caller enlarge the buffer and try
  // again.
  EXPECT_EQ(ThrownBy([&] { client->RegistrationGetServerAddress(buffer, 3, &needed); }).code, 11u);
  EXPECT_EQ(needed, 4u);
  // Three calls of IsRegistered and four reads after it, including the one that failed on the
  // buffer, make seven.
  EXPECT_EQ(service_.RequestsTo("GET", kRegistration).size(), 7u) << "nothing is cached";
  service_.SetRoutes(
      {FakeRoute("GET", "/api/agent/v1/registration/zmq",
                 {JsonAnswer(R"({"addresses":[1,"tcp://gw:1"],"publicKey":"pk"})")})});
  client->RegistrationGetZmqGatewayAddress(buffer, sizeof buffer, &needed);
  // The first entry of the addresses is a number and is passed over; the first string is the one
  // returned.
  EXPECT_STREQ(buffer, "tcp://gw:1");
  client->RegistrationGetZmqGatewayPublicKey(buffer, sizeof buffer, &needed);
  EXPECT_STREQ(buffer, "pk");
}

TEST_F(LocalClient, StatusEnvironmentProxyAndReadiness) {
  const auto client = Connected("");
  // Set after connecting with an empty unit name, so the name is looked up when an operation needs
  // it. It shows up below in the path of NotifyReady and in the query of GetUnitEnv.
  test_support::ScopedEnv unit("OSTREL_CONNECT_UNIT_NAME", "installer");
  client->Ping();
  EXPECT_EQ(Header(Last("GET", "/api/agent/v1/status"), "Authorization"), "Bearer token-1");
  const Osk::UpstreamStatus upstream = client->GetUpstreamStatus();
  EXPECT_TRUE(upstream.online);
  EXPECT_TRUE(upstream.connected);
  service_.SetRoutes({FakeRoute("PUT", "/api/agent/v1/units/installer", {{204}})});
  client->NotifyReady("127.0.0.1", 8080);
  const Json::Value ready = Last("PUT", "/api/agent/v1/units/installer");
  EXPECT_EQ(ready["body"].asString(), R"({"location":"http://127.0.0.1:8080"})");
  service_.SetRoutes(
      {FakeRoute("GET", "/api/agent/v1/env",
                 {JsonAnswer(R"({"tempDirectory":"/t","logDirectory":5,"proxy":{"http":"h:1"}})")}),
       FakeRoute("POST", "/api/agent/v1/env/proxy", {{200}}),
       FakeRoute("GET", "/api/agent/v1/status", {JsonAnswer(R"({"upstream":null})")})});
  const Osk::UnitEnvironmentHandle environment = client->GetUnitEnv();
  EXPECT_STREQ(environment->tempDirectory, "/t");
  // A value of the wrong type, here the number 5, reads as empty just like a missing one, and does
  // not fail the call.
  EXPECT_STREQ(environment->logDirectory, "");
  EXPECT_STREQ(environment->workingDirectory, "");
  const Json::Value env = Last("GET", "/api/agent/v1/env?unit=installer");
  // The environment is asked for without a token, so it is available to a client that has not
  // signed on yet.
  EXPECT_EQ(Header(env, "Authorization"), "<none>");
  const Osk::ProxyRecord proxy = client->GetProxyConfig();
  EXPECT_STREQ(proxy->http, "h:1");
  EXPECT_STREQ(proxy->https, "");
  EXPECT_EQ(Header(Last("GET", "/api/agent/v1/env"), "Authorization"), "<none>");
  // Writes back the record just read. The proxies the service did not mention are sent as empty
  // strings, so all three keys are present.
  client->SetProxyConfig(*proxy);
  const Json::Value set = Last("POST", "/api/agent/v1/env/proxy");
  EXPECT_EQ(set["body"].asString(), R"({"http":"h:1","https":"","noProxy":""})");
  EXPECT_EQ(Header(set, "Content-Length"), std::to_string(set["body"].asString().size()));
  // A null upstream means that the service is not registered, which is raised as code 14 and not
  // returned as an offline status.
  const Thrown notRegistered = ThrownBy([&] { client->GetUpstreamStatus(); });
  EXPECT_EQ(notRegistered.code, 14u);
  EXPECT_EQ(notRegistered.message, "ostrel is not registered");
  // The same status answer has no enrollment part, and here that is a normal result: a null
  // handle, which callers have to check before use.
  EXPECT_EQ(client->GetEnrollmentInfo(), nullptr);
  service_.SetRoutes({FakeRoute("GET", "/api/agent/v1/status",
                                {JsonAnswer(R"({"enrollment":{"server":"https://e"}})")})});
  const Osk::EnrollmentInfoHandle enrollment = client->GetEnrollmentInfo();
  ASSERT_NE(enrollment, nullptr);
  EXPECT_STREQ(enrollment->server, "https://e");
}

TEST_F(LocalClient, AFailedAnswerNamesItsTarget) {
  const auto client = Connected();
  service_.SetRoutes({FakeRoute("GET", "/api/agent/v1/id", {{404, "gone"}})});
  const Thrown thrown = ThrownBy([&] { ServerId(*client); });
  // A 404 on the client's own operation is raised, while HttpRoundtrip delivers one to its caller.
  // The body is not JSON, so its text becomes the message.
  EXPECT_EQ(thrown.code, 16u);
  EXPECT_EQ(thrown.url, "GET /api/agent/v1/id");
  EXPECT_EQ(thrown.message, "gone");
}

TEST_F(LocalClient, GlobalTokensTradeTheUnitsTokenAndAreNotCached) {
  const auto client = Connected();
  char buffer[128];
  std::size_t needed = 0;
  // The unit's token-1 is sent as the assertion and exchanged for a token of the given scope.
  client->GetGlobalAuthToken(buffer, "backup", sizeof buffer, &needed);
  EXPECT_STREQ(buffer, "token-2-backup");
  const Json::Value exchange = Last("POST", "/idp/token");
  EXPECT_EQ(exchange["form"]["assertion"].asString(), "token-1");
  EXPECT_EQ(exchange["form"]["grant_type"].asString(),
            "urn:ietf:params:oauth:grant-type:jwt-bearer");
  // The global token went only to the caller's buffer; had it replaced the cached one, later
  // operations would present the wrong token.
  EXPECT_EQ(client->GetCachedAccessToken(), "token-1");
  // The first exchange is refused, the second answer renews the unit's token as fresh, and the
  // third answers the repeated exchange. The last assertion must therefore be fresh and no longer
  // token-1.
  service_.SetRoutes({FakeRoute("POST", "/idp/token",
                                {ErrorAnswer(400, "IDP", "INVALID_GRANT"),
                                 JsonAnswer(R"({"access_token":"fresh","expires_in":60})"),
                                 JsonAnswer(R"({"access_token":"global","expires_in":60})")})});
  test_support::OskLogCapture log(1);
  client->GetGlobalAuthToken(buffer, "", sizeof buffer, &needed);
  EXPECT_STREQ(buffer, "global");
  EXPECT_EQ(Last("POST", "/idp/token")["form"]["assertion"].asString(), "fresh");
  EXPECT_THAT(log.Lines(),
              Contains("level=warn; message=refreshing token and trying one more time..."));
}

TEST_F(LocalClient, VerificationOfTokensIsNotOfferedYet) {
  const auto client = Connected();
  // The call throws code 8 even on a connected client, so callers cannot rely on it to verify a
  // token.
  const Thrown thrown = ThrownBy([&] { client->VerifyAuthToken("a.b.c", 5, nullptr, nullptr); });
  EXPECT_EQ(thrown.code, 8u);
  EXPECT_EQ(thrown.message, "Method is not implemented yet");
}

}  // namespace
}  // namespace LocalClientTest
