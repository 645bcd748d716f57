// The front against the fake agent-core service: the two ways the registration uses it,
// the process-wide settings construction and destruction leave, the other operations, and
// the faults that must end with a clear error instead of a hung install.
#include "agentcore/front/osk_front.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "agentcore/front/front_errors.h"
#include "agentcore/records/osk_records.h"
#include "run/util/setup_utils.h"
#include "support/agent_home.h"
#include "support/captured_log.h"
#include "support/fake_ostrel_service.h"
#include "support/osk_settings.h"
#include "support/scoped_env.h"
#include "support/scoped_settings.h"
#include "support/scripted_operator.h"
#include "support/secret_check.h"
#include "support/stop_run.h"
#include "support/thrown.h"
#include "support/utf8_text.h"

namespace {

using test_support::FakeAnswer;
using test_support::FakeRoute;
using test_support::JsonAnswer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kRegistration = "/api/agent/v1/registration";

const FakeAnswer kRegistered =
    JsonAnswer(R"({"cloud":true,"server":"https://cloud.example:8443/api","tenantId":"ten",)"
               R"("tenantUUID":"uuid"})");

// Seconds since the start.
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The service hands out credentials and tokens of the test's own, which no line of the trace
// log may show.
constexpr const char* kClientSecret = "SENTINEL-client-secret";
constexpr const char* kTokenPrefix = "SENTINEL-token-";

class Front : public testing::Test {
 protected:
  Front() {
    service_.Set("client_secret", kClientSecret);
    service_.Set("token_prefix", kTokenPrefix);
  }
  void TearDown() override {
    EXPECT_TRUE(test_support::HoldsNoSecret(log_.Text(), {kClientSecret}));
  }

  // "METHOD path" of every request after the sign-on.
  std::vector<std::string> RequestsAfterSignOn() const {
    std::vector<std::string> lines;
    for (const Json::Value& request : service_.Requests()) {
      const std::string line = request["method"].asString() + " " + request["path"].asString();
      if (line != "POST /idp/clients" && line != "POST /idp/token" &&
          line != "GET /api/agent/v1/status") {
        lines.push_back(line);
      }
    }
    return lines;
  }

  test_support::ScopedOskSettings settings_;
  test_support::ScopedSettings registry_;
  test_support::AgentHome home_;
  test_support::FakeOstrelService service_{home_.path()};
  const test_support::CapturedLog log_;
};

TEST_F(Front, TheEnrollmentFrontAnswersTheAgentIdAndSetsTheProcessWidePolicy) {
  service_.Set("id", "agent-7");
  OstrelClient::OskClient front("enlister_tool", {true, 30, 30, {}, {}});
  EXPECT_EQ(static_cast<const OstrelClient::Client&>(front).GetId(), "agent-7");
  const Osk::OskGlobalSettings& global = Osk::GlobalSettings();
  EXPECT_EQ(global.unitName, "enlister_tool");
  EXPECT_EQ(global.reconnectPolicy.timeLimitMs, 900000u) << "the caller's budget";
  EXPECT_EQ(global.defaultRequestTimeoutMs, 60000) << "no such setting: the default";
  EXPECT_EQ(global.logThreshold, 0);
  EXPECT_NE(global.logSink, nullptr) << "the library's lines go to the trace log";
}

TEST_F(Front, TheSecurityFrontAsksTheRegistrationAndCarriesRequests) {
  service_.SetRoutes({FakeRoute("GET", kRegistration, {kRegistered}),
                      FakeRoute("GET", "/a", {JsonAnswer(R"({"got":1})")}),
                      FakeRoute("POST", "/a", {{201, "made"}})});
  OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
  EXPECT_TRUE(front.IsRegistered());
  Http::TransportRequest request;
  request.path = "/a";
  request.query = {{"b", "x y"}, {"a", "1/2"}};
  request.headers = {{"X-One", "1"}};
  const Common::Retry once{false, 30, 30, {}, {}};
  const Http::TransportResult got = front.PerformRequest("GET", request, once, 0);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(std::string(got.body.begin(), got.body.end()), R"({"got":1})");
  EXPECT_EQ(got.headers.at("Content-Type"), "application/json");
  EXPECT_EQ(got.server, "https://cloud.example:8443/api");
  EXPECT_EQ(got.port, 80);
  request.body = {'h', 'i'};
  const Http::TransportResult posted = front.PerformRequest("POST", request, once, 0);
  EXPECT_EQ(posted.status, 201);
  EXPECT_EQ(std::string(posted.body.begin(), posted.body.end()), "made");
  EXPECT_THAT(RequestsAfterSignOn(),
              ElementsAre("GET /api/agent/v1/registration", "GET /a?a=1%2f2&b=x%20y",
                          "GET /api/agent/v1/registration", "POST /a?a=1%2f2&b=x%20y",
                          "GET /api/agent/v1/registration"));
  const Json::Value post = service_.RequestsTo("POST", "/a?a=1%2f2&b=x%20y").at(0);
  EXPECT_EQ(post["body"].asString(), "hi");
  EXPECT_EQ(test_support::FakeRequestHeader(post, "X-One"), "1");
}

TEST_F(Front, ARequestFailureNamesItsPathAndTheFrontStaysUsable) {
  service_.SetRoutes({FakeRoute("GET", kRegistration, {kRegistered})});
  OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
  Http::TransportRequest request;
  request.path = "/missing";
  // A 404 is an answer, not a failure of the request.
  EXPECT_EQ(front.PerformRequest("GET", request, {false, 30, 30, {}, {}}, 0).status, 404);
  EXPECT_TRUE(front.IsRegistered());
}

TEST_F(Front, RegistrationPartsAndTheGatewayAreSplit) {
  service_.SetRoutes(
      {FakeRoute("GET", kRegistration, {kRegistered}),
       FakeRoute("GET", "/api/agent/v1/registration/zmq",
                 {JsonAnswer(R"({"addresses":["tcp://gw.example:5555"],"publicKey":"pk"})")})});
  OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
  const OstrelClient::RegistrationInfo info = front.GetRegistrationInfo();
  EXPECT_EQ(info.serverAddress, "https://cloud.example:8443/api");
  EXPECT_EQ(info.tenantId, "ten");
  EXPECT_EQ(info.tenantUuid, "uuid");
  EXPECT_TRUE(info.isCloud);
  const OstrelClient::Endpoint address = front.GetAddress();
  EXPECT_EQ(address.host, "cloud.example");
  EXPECT_EQ(address.port, 8443u);
  const OstrelClient::ZmqCommunication zmq = front.GetZmqCommunication();
  EXPECT_EQ(zmq.publicKey, "pk");
  EXPECT_EQ(zmq.address.host, "gw.example");
  EXPECT_EQ(zmq.address.port, 5555u);
  EXPECT_EQ(front.GetHomePath(), home_.path());
  const OstrelClient::UnitCredentials unit = front.AuthenticateAgentUnit();
  EXPECT_FALSE(unit.clientId.empty());
  EXPECT_FALSE(unit.clientSecret.empty());
  EXPECT_FALSE(front.GetAccessToken().empty());
}

TEST_F(Front, OstServerlessCountsByTheLibrarysRule) {
  service_.SetRoutes({FakeRoute("GET", kRegistration, {kRegistered})});
  // "00" is no integer other than 0: a local client, and the registration's server.
  const test_support::ScopedEnv serverless("OST_SERVERLESS", "00");
  OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
  EXPECT_EQ(front.GetAddress().host, "cloud.example");
  EXPECT_EQ(service_.RequestsTo("POST", "/idp/clients").size(), 1u);
}

TEST_F(Front, ALibraryFailureIsThrownWithTheOperationsSite) {
  service_.SetRoutes({FakeRoute("GET", kRegistration, {{500, "down"}})});
  OstrelClient::OskClient front("installer", {true, 1, 1, {}, {}});
  const Common::Error error = test_support::Thrown([&] { front.IsRegistered(); });
  EXPECT_EQ(error.Code(), OstrelClient::kOskClientError);
  EXPECT_EQ(error.FindNumber("HttpStatus"), 500);
  EXPECT_STREQ(error.Function(), "IsRegistered");
  EXPECT_EQ(error.Reason().Code(), 0x2470017u);
}

TEST_F(Front, DestructionLeavesOneAttemptForTheNextConnection) {
  {
    OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
    EXPECT_EQ(Osk::GlobalSettings().reconnectPolicy.timeLimitMs, 10000u);
  }
  const Osk::RetryPolicy& reconnect = Osk::GlobalSettings().reconnectPolicy;
  EXPECT_EQ(reconnect.timeLimitMs, 0u);
  ASSERT_TRUE(reconnect.callback);
  EXPECT_EQ(reconnect.callback(nullptr, 0, nullptr), 0) << "Disconnect refuses";
}

TEST_F(Front, ASocketRemovedMidOperationEndsWithinTheCallersBudget) {
  FakeAnswer gone;
  gone.action = "remove_socket";
  service_.SetRoutes({FakeRoute("GET", "/api/agent/v1/id", {gone})});
  OstrelClient::OskClient front("installer", {true, 2, 1, {}, {}});
  const auto start = std::chrono::steady_clock::now();
  const Common::Error error = test_support::Thrown([&] { front.GetId(); });
  EXPECT_LT(Since(start), 10.0) << "2 s of reconnection, not 49 days";
  EXPECT_EQ(error.Code(), 0x40015u);
  EXPECT_EQ(test_support::Utf8(error.Message()), "Network disconnected.");
  EXPECT_EQ(error.Reason().FindNumber("code"), 3);
  EXPECT_STREQ(error.Reason().Function(), "GetId");
}

// Each attempt of the first connection ends at the request time-out, and the caller's
// budget (here one second of waiting) bounds the attempts.
TEST_F(Front, AServiceThatNeverAnswersTheFirstConnectEndsWithinTheTimeout) {
  const test_support::ScopedSettingValue timeout("ostrel/http_timeout_in_seconds", u"1");
  FakeAnswer silent;
  silent.action = "stall";
  service_.SetRoutes({FakeRoute("POST", "/idp/clients", {silent})});
  const auto start = std::chrono::steady_clock::now();
  const Common::Error error = test_support::Thrown([] {
    OstrelClient::OskClient front("installer", {true, 1, 1, {}, {}});
  });
  EXPECT_LT(Since(start), 8.0);
  EXPECT_TRUE(error);
  EXPECT_STREQ(error.Reason() ? error.Reason().Function() : error.Function(), "OskClient");
  EXPECT_EQ(Osk::GlobalSettings().defaultRequestTimeoutMs, 1000);
}

TEST_F(Front, TheTimeoutSettingIsReadAtConstruction) {
  for (const auto& [text, ms] : {std::pair{u"abc", 60000}, std::pair{u"7", 7000}}) {
    const test_support::ScopedSettingValue timeout("ostrel/http_timeout_in_seconds", text);
    OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
    EXPECT_EQ(Osk::GlobalSettings().defaultRequestTimeoutMs, ms);
  }
}

TEST_F(Front, TheLibrarysErrorLinesGoToTheTraceLog) {
  service_.SetRoutes({FakeRoute("GET", kRegistration, {{500, "down"}})});
  OstrelClient::OskClient front("installer", {true, 1, 1, {}, {}});
  test_support::Thrown([&] { front.IsRegistered(); });
  EXPECT_THAT(log_.Text(), HasSubstr("level=err; message="));
}

TEST_F(Front, TheProxyGoesBothWaysAsOneAddress) {
  service_.SetRoutes(
      {FakeRoute(
           "GET", "/api/agent/v1/env",
           {JsonAnswer(
               R"({"proxy":{"http":"h:1","https":"http://ann:p%40ss@proxy.example:3128"}})")}),
       FakeRoute("POST", "/api/agent/v1/env/proxy", {{200}})});
  OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
  const HttpProxySettings read = front.GetHttpProxySettings();
  EXPECT_EQ(read.host, "proxy.example");
  EXPECT_EQ(read.port, 3128);
  EXPECT_EQ(read.login, "ann");
  EXPECT_EQ(read.password, "p@ss");
  front.SetHttpProxySettings({"proxy.example", 8080, "u@corp", "p w"});
  const std::vector<Json::Value> set = service_.RequestsTo("POST", "/api/agent/v1/env/proxy");
  ASSERT_EQ(set.size(), 1u);
  Json::Value body;
  ASSERT_TRUE(Json::Reader().parse(set[0]["body"].asString(), body));
  EXPECT_EQ(body["http"].asString(), "http://u%40corp:p%20w@proxy.example:8080");
  EXPECT_EQ(body["https"].asString(), body["http"].asString());
  EXPECT_EQ(body["noProxy"].asString(), "");
}

TEST_F(Front, UnitControlAndReadinessReachTheirOperations) {
  service_.SetRoutes({FakeRoute("PUT", "/api/agent/v1/units/installer", {{204}})});
  OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
  const Common::Error start = front.StartUnit("");
  EXPECT_EQ(start.FindNumber("code"), -1);
  EXPECT_EQ(test_support::Utf8(start.Message()), "No unit to start");
  EXPECT_EQ(test_support::Utf8(front.StopUnit("").Message()), "No unit to stop");
  front.NotifyUnitReady("127.0.0.1", 8080);
  EXPECT_EQ(service_.RequestsTo("PUT", "/api/agent/v1/units/installer").size(), 1u);
  const Common::Error refused = test_support::Thrown([&] { front.NotifyUnitReady("", 8080); });
  EXPECT_STREQ(refused.Function(), "NotifyUnitReady");
  EXPECT_EQ(refused.FindNumber("code"), 6);
}

TEST_F(Front, AnEmptyVerificationCallbackAcceptsNothing) {
  OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
  const Common::Error error = front.VerifyAuthToken("not.a.token", {});
  EXPECT_TRUE(error);
  EXPECT_STREQ(error.Function(), "VerifyAuthToken");
}

// The caller's policy decides the failures of the first connection too: a sign-on that
// fails for good (404) is tried again only when the caller's predicate asks for it;
// afterwards the library reconnects on the front's own callback.
TEST_F(Front, TheCallersPolicyDecidesTheFirstConnection) {
  const FakeAnswer credentials = JsonAnswer(std::string(R"({"client_id":"unit-client",)") +
                                            R"("client_secret":")" + kClientSecret + R"("})");
  service_.SetRoutes({FakeRoute("POST", "/idp/clients", {{404}, credentials})});
  const auto start = std::chrono::steady_clock::now();
  const Common::Error refused = test_support::Thrown([] {
    OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
  });
  EXPECT_TRUE(refused);
  EXPECT_LT(Since(start), 1.0) << "not retried without the caller's word";
  EXPECT_EQ(service_.RequestsTo("POST", "/idp/clients").size(), 1u);
  service_.SetRoutes({FakeRoute("POST", "/idp/clients", {{404, "again"}, credentials})});
  int asked = 0;
  const Common::Retry retrying{true, 5, 2, [&](const Common::Error&) { return ++asked > 0; }, {}};
  OstrelClient::OskClient front("installer", retrying);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(service_.RequestsTo("POST", "/idp/clients").size(), 3u);
  const Osk::RetryPolicy& reconnect = Osk::GlobalSettings().reconnectPolicy;
  EXPECT_EQ(reconnect.timeLimitMs, 10000u);
  EXPECT_EQ(reconnect.context, nullptr);
  ASSERT_TRUE(reconnect.callback);
  EXPECT_EQ(reconnect.callback(nullptr, 0, nullptr), 1) << "Reconnect asks for it";
}

// Error answers of the sign-on and the token request that hold the credentials reach the
// trace log and the error the front throws in their masked form only (the fixture checks
// the whole log).
TEST_F(Front, ErrorAnswersThatHoldCredentialsAreMasked) {
  const std::string secretJson = std::string(R"({"error":"no","client_secret":")") + kClientSecret +
                                 R"(","deep":[{"access_token":")" + kTokenPrefix + R"(9"}]})";
  FakeAnswer json(400, secretJson);
  json.headers = {{"Content-Type", "application/json"}};
  const std::vector<Json::Value> routes[] = {
      {FakeRoute("POST", "/idp/clients", {json})},
      {FakeRoute("POST", "/idp/clients", {{401, std::string("secret=") + kClientSecret}})},
      {FakeRoute("POST", "/idp/token", {{500, secretJson}})},
      {FakeRoute("POST", "/idp/token", {{500, std::string("token ") + kTokenPrefix + "9"}})},
  };
  for (const std::vector<Json::Value>& route : routes) {
    service_.SetRoutes(route);
    const Common::Error error = test_support::Thrown([] {
      OstrelClient::OskClient front("installer", {true, 1, 1, {}, {}});
    });
    ASSERT_TRUE(error);
    EXPECT_TRUE(test_support::HoldsNoSecret(GetErrorTextUtf8(error), {kClientSecret}));
  }
  EXPECT_THAT(log_.Text(), HasSubstr("Body: {\"client_secret\":\"***\""));
  EXPECT_THAT(log_.Text(), HasSubstr(", not JSON)"));
}

// Without a service the first connection takes the caller's budget of waiting (2 s here),
// not the library's own (15 s), and once it has waited a second the screen says what the
// setup waits for; an unattended run shows nothing, and the trace log says it in both.
TEST(FrontWithoutService, TheFirstConnectTakesTheCallersBudgetAndSaysWhatItWaitsFor) {
  for (const bool interactive : {true, false}) {
    test_support::ScopedOskSettings settings;
    test_support::ScopedSettings registry;
    test_support::AgentHome home;
    const test_support::CapturedLog log;
    test_support::ScriptedOperator op;
    op.SetInteractive(interactive);
    Osk::GlobalSettings().reconnectPolicy = Osk::RetryPolicy{15000, {}, nullptr};
    const auto start = std::chrono::steady_clock::now();
    const Common::Error error = test_support::Thrown([] {
      OstrelClient::OskClient front("installer", {true, 2, 1, {}, {}});
    });
    const double took = Since(start);
    EXPECT_GE(took, 1.9);
    EXPECT_LT(took, 6.0) << "the caller's 2 s, not the library's 15 s";
    EXPECT_EQ(error.Code(), 0x40015u);
    const std::vector<std::string> shown = {
        "status Please wait while connecting to the ostrel service...", "done"};
    EXPECT_EQ(op.Events(), interactive ? shown : std::vector<std::string>{});
    EXPECT_THAT(log.Text(), HasSubstr(":Waiting for the ostrel service: OskClient\n"));
    EXPECT_THAT(log.Text(), HasSubstr(" s for the ostrel service: OskClient\n"));
  }
}

// A call the service answers at once shows nothing and logs no wait.
TEST_F(Front, AQuickCallShowsNoStatus) {
  test_support::ScriptedOperator op;
  OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
  EXPECT_EQ(front.GetId(), "4f1c2e9a-agent");
  EXPECT_TRUE(op.Events().empty());
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Waiting for")));
}

// A call that waits for a slow answer shows the status until the answer comes.
TEST_F(Front, ASlowAnswerShowsTheStatusUntilItComes) {
  FakeAnswer slow = kRegistered;
  slow.delayMs = 1800;
  service_.SetRoutes({FakeRoute("GET", kRegistration, {slow})});
  test_support::ScriptedOperator op;
  OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
  EXPECT_TRUE(front.IsRegistered());
  EXPECT_EQ(op.Events(), (std::vector<std::string>{
                             "status Please wait while the ostrel service answers...", "done"}));
}

// The front of a run that a stop signal reaches.
class StoppedFront : public testing::Test {
 protected:
  test_support::StopRun run_;
  test_support::ScopedOskSettings settings_;
  test_support::ScopedSettings registry_;
  test_support::AgentHome home_;
  const test_support::CapturedLog log_;
};

// Without a service the first connection would wait the caller's budget (a minute here):
// a stop signal ends the wait, and the run stops there instead of taking the failure it
// caused for the service's.
TEST_F(StoppedFront, AStopSignalEndsTheWaitForAServiceThatIsNotThere) {
  run_.SignalAfter(SIGINT, std::chrono::milliseconds(700));
  const auto start = std::chrono::steady_clock::now();
  int stopped = 0;
  try {
    OstrelClient::OskClient front("installer", {true, 30, 2, {}, {}});
  } catch (const Common::RunStopped& stop) {
    stopped = stop.Signal();
  }
  EXPECT_EQ(stopped, SIGINT);
  EXPECT_GE(Since(start), 0.6);
  EXPECT_LT(run_.SinceSignal(), test_support::StopRun::kPromptly);
}

// A service that never answers would hold the call for the request time-out (a minute): a
// stop signal ends the transfer and the run stops there; another thread's call, which
// cannot stop the run, ends at once with the failure.
TEST_F(StoppedFront, AStopSignalEndsARequestThatIsNeverAnswered) {
  test_support::FakeOstrelService service{home_.path()};
  FakeAnswer silent;
  silent.action = "stall";
  service.SetRoutes({FakeRoute("GET", kRegistration, {silent})});
  OstrelClient::OskClient front("installer", {true, 5, 2, {}, {}});
  run_.SignalWhen(SIGTERM, [&] { return service.RequestsTo("GET", kRegistration).size() == 1; });
  EXPECT_THROW(front.IsRegistered(), Common::RunStopped);
  EXPECT_LT(run_.SinceSignal(), test_support::StopRun::kPromptly);
  Common::Error failure;
  std::thread other([&] { failure = test_support::Thrown([&] { front.IsRegistered(); }); });
  other.join();
  EXPECT_TRUE(failure);
  EXPECT_LT(run_.SinceSignal(), test_support::StopRun::kPromptly * 2);
}

}  // namespace
