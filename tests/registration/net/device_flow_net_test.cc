// The device-authorization client against the fake cloud: the metadata and its cache, the
// device authorization's form, the token poll's answers and waits (recorded, or real where
// time is what counts), the stop event, the code's lifetime, endpoints that would leave
// TLS, and the three trust modes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <fstream>
#include <thread>

#include "files/process/command_runner.h"
#include "registration/net/cloud_net.h"
#include "registration/server_api/server_api.h"
#include "support/poll_timer_recorder.h"
#include "support/thrown.h"
#include "support/utf8_text.h"

namespace {

using test_support::FakeAnswer;
using test_support::FakeRoute;
using test_support::Utf8;

using CloudNet::kMetadata;
using CloudNet::Metadata;
using CloudNet::Pending;
using CloudNet::Token;

using CloudNet::kDevice;
using CloudNet::kToken;

constexpr const char* kClient = "6f2d94c1-3b7e-4a58-9c0d-81e5f7a2b463";

// Fixture for the cases that talk to the device-authorization client directly. A case scripts the
// token endpoint per device code with Script, builds a client with Api, runs PollFor and then
// counts what the fake cloud recorded. The routes and the stop event belong to the fixture, so
// several codes can be scripted and polled in one case.
class DeviceFlowChild : public CloudNet::Cloud {
 protected:
  // A trust in CA-file mode that names no file gets the fake cloud's own CA. Other modes pass
  // unchanged, which lets TheTrustModes provoke failures. It reads cloud_, so it can be called
  // only once SetUp has created the server.
  std::unique_ptr<RegistrationServerApi> Api(ServerApiTrust trust = {}) {
    if (trust.mode == kTrustCaFile && trust.caFile.empty()) trust.caFile = cloud_->CaFile();
    return std::make_unique<RegistrationServerApi>(
        Http::TransportConnection{"https://127.0.0.1/bc", 443}, std::nullopt, trust);
  }
  // The token endpoint answers `answers` for the device code `code`.
  void Script(const std::string& code, const std::vector<FakeAnswer>& answers) {
    // The route matches on the form's device_code, so codes with different scripts share one token
    // endpoint. The last answer repeats once the list is used up: a script of one Pending() keeps
    // a poll pending for as long as it asks.
    routes_.push_back(FakeRoute("POST", kToken, answers, {{"device_code", code}}));
    // The server is handed the full set each time, so codes scripted earlier stay answered.
    cloud_->SetRoutes(Routes());
  }
  // The metadata route goes into a copy. Adding it to routes_ would pile up one more duplicate
  // with each Script call.
  std::vector<Json::Value> Routes() const {
    std::vector<Json::Value> all = routes_;
    all.push_back(FakeRoute("GET", kMetadata, {{200, Metadata()}}));
    return all;
  }
  // The start values are chosen to be told apart from results: a case that expects Failed, Expired
  // or Stopped passes only if the poll wrote the status, and "untouched" differs from the empty
  // token of a reply that has none.
  struct Poll {
    ServerApiResponse response;
    DeviceAuthorizationStatus status = DeviceAuthorizationStatus::Succeeded;
    std::string token = "untouched";
  };
  // Blocks the calling thread until the poll ends, so a stop has to come from a timer hook or a
  // second thread. Interval and lifetime are in seconds, while the recorder reports milliseconds.
  Poll PollFor(RegistrationServerApi& api, const std::string& code, std::int32_t interval,
               std::int32_t expiresIn = 600) {
    Poll poll;
    poll.response = PollDeviceAuthorizationResult(api, kClient, code, interval, expiresIn, stop_,
                                                  poll.status, poll.token);
    return poll;
  }
  // Counts by device code because the server's record covers the whole case, including polls for
  // other codes.
  std::size_t TokenRequests(const std::string& code) const {
    std::size_t n = 0;
    for (const Json::Value& r : cloud_->RequestsTo("POST", kToken)) {
      n += r["form"]["device_code"].asString() == code ? 1 : 0;
    }
    return n;
  }

  // Script publishes this list. A route pushed here by hand reaches the server with the next
  // Script call, and a case that calls SetRoutes itself bypasses it.
  std::vector<Json::Value> routes_;
  Common::Event stop_{false, false};
};

// A failed fetch must not be cached: two calls make two metadata requests, and the server's status
// and body come back as a response instead of an exception.
TEST_F(DeviceFlowChild, AFailedMetadataFetchIsReturnedAndTriedAgain) {
  cloud_->SetRoutes({FakeRoute("GET", kMetadata, {{404, "no such realm"}})});
  const auto api = Api();
  DeviceAuthorizationData data;
  // A marker that shows whether a failed call writes to the caller's data.
  data.user_code = "kept";
  for (int call = 0; call < 2; ++call) {
    const ServerApiResponse response = GetDeviceAuthorizationData(*api, kClient, "s", u"m", data);
    EXPECT_EQ(response.code, 404);
    EXPECT_EQ(response.body, "no such realm");
  }
  EXPECT_EQ(data.user_code, "kept");
  EXPECT_EQ(cloud_->RequestsTo("GET", kMetadata).size(), 2u);
  EXPECT_TRUE(cloud_->RequestsTo("POST", kDevice).empty());
  // Without metadata there is no token endpoint to ask, so the poll ends as Failed and hands back
  // the 404.
  Poll poll = PollFor(*api, "dc", 5);
  EXPECT_EQ(poll.status, DeviceAuthorizationStatus::Failed);
  EXPECT_EQ(poll.response.code, 404);
}

TEST_F(DeviceFlowChild, MetadataThatIsNotJsonThrows) {
  cloud_->SetRoutes({FakeRoute("GET", kMetadata, {{200, "<html>"}})});
  const auto api = Api();
  DeviceAuthorizationData data;
  const Common::Error error =
      test_support::Thrown([&] { GetDeviceAuthorizationData(*api, kClient, "s", u"m", data); });
  EXPECT_EQ(error.Code(), 0xAC0004u);
  // The error names the inner metadata step although the case called GetDeviceAuthorizationData,
  // so a bad metadata document can be told from a bad authorization reply.
  EXPECT_STREQ(error.Function(), "GetAuthorizationServerMetadata");
}

TEST_F(DeviceFlowChild, TheDeviceAuthorizationSendsItsFormEncoded) {
  const std::string reply =
      R"({"device_code": "d+c/1=", "user_code": "WDJB-MJHT", "verification_uri": "https://127.0.0.1/device",
          "verification_uri_complete": "https://127.0.0.1/device?user_code=WDJB-MJHT",
          "expires_in": 900, "interval": 7})";
  cloud_->SetRoutes({FakeRoute("GET", kMetadata, {{200, Metadata()}}),
                     FakeRoute("POST", kDevice, {{200, reply}})});
  const auto api = Api();
  DeviceAuthorizationData data;
  // Each separator here would damage an unencoded form: '&' would start a new field "c", '+' would
  // be read as a space. The comparison with the decoded scope and the count of three fields below
  // catch both.
  const std::string scope = "urn:x:y a+b&c=d/e";
  // The display name goes in as UTF-16 and must arrive as UTF-8: U+00F6 becomes the bytes C3 B6.
  const ServerApiResponse response =
      GetDeviceAuthorizationData(*api, kClient, scope, u"h\u00f6st name+1", data);
  EXPECT_EQ(response.code, 200);
  EXPECT_EQ(response.body, reply);
  EXPECT_EQ(data.device_code, "d+c/1=");
  EXPECT_EQ(data.user_code, "WDJB-MJHT");
  EXPECT_EQ(data.verification_uri, "https://127.0.0.1/device");
  EXPECT_EQ(data.verification_uri_complete, "https://127.0.0.1/device?user_code=WDJB-MJHT");
  EXPECT_EQ(data.expires_in, 900);
  EXPECT_EQ(data.interval, 7);
  // The token endpoint comes from the metadata, which this call fetched on its way.
  EXPECT_EQ(api->TokenEndpoint(), "https://127.0.0.1/bc/token");
  // A second authorization goes straight to the endpoint.
  GetDeviceAuthorizationData(*api, kClient, scope, u"m", data);
  // Two authorizations but one metadata request: a successful fetch is cached in the client.
  EXPECT_EQ(cloud_->RequestsTo("GET", kMetadata).size(), 1u);
  const auto sent = cloud_->RequestsTo("POST", kDevice);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(test_support::FakeCloud::Header(sent[0], "Content-Type"),
            "application/x-www-form-urlencoded");
  EXPECT_EQ(sent[0]["form"]["client_id"].asString(), kClient);
  EXPECT_EQ(sent[0]["form"]["scope"].asString(), scope);
  EXPECT_EQ(sent[0]["form"]["display_name"].asString(), "h\xc3\xb6st name+1");
  EXPECT_EQ(sent[0]["form"].size(), 3u);
}

// The reply's device_code is valid and only interval has the wrong type. The caller's data must
// still be unchanged afterwards, so a half-read reply never shows.
TEST_F(DeviceFlowChild, AMemberOfTheWrongKindIsAJsonError) {
  cloud_->SetRoutes(
      {FakeRoute("GET", kMetadata, {{200, Metadata()}}),
       FakeRoute("POST", kDevice, {{200, R"({"device_code": "d", "interval": "five"})"}})});
  const auto api = Api();
  DeviceAuthorizationData data;
  data.device_code = "kept";
  const Common::Error error =
      test_support::Thrown([&] { GetDeviceAuthorizationData(*api, kClient, "s", u"m", data); });
  EXPECT_EQ(error.Code(), 0xAC0004u);
  EXPECT_STREQ(error.Function(), "GetDeviceAuthorizationData");
  EXPECT_EQ(data.device_code, "kept");
}

// The first request goes out without a wait, so three answers take two waits of 4 s. The code
// holds '+', '/' and '=', and would miss its route if it were sent unencoded.
TEST_F(DeviceFlowChild, PendingTwiceThenTheToken) {
  Script("dc+/=", {Pending(), Pending(), Token("at-1")});
  // The recorder notes the waits instead of letting them pass, so the case does not take eight
  // seconds.
  test_support::PollTimerRecorder timer;
  const auto api = Api();
  const Poll poll = PollFor(*api, "dc+/=", 4);
  EXPECT_EQ(poll.status, DeviceAuthorizationStatus::Succeeded);
  EXPECT_EQ(poll.token, "at-1");
  EXPECT_EQ(poll.response.code, 200);
  EXPECT_EQ(timer.Waits(), (std::vector<std::uint32_t>{4000, 4000}));
  const auto sent = cloud_->RequestsTo("POST", kToken);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["form"]["grant_type"].asString(),
            "urn:ietf:params:oauth:grant-type:device_code");
  EXPECT_EQ(sent[0]["form"]["device_code"].asString(), "dc+/=");
  EXPECT_EQ(sent[0]["form"]["client_id"].asString(), kClient);
}

// With an interval of 2 the waits are 2 s after the first pending, then 2 + 5 = 7 s after
// slow_down, and 7 s again after the next pending because the increase stays. An interval of 0
// falls back to 5 s.
TEST_F(DeviceFlowChild, SlowDownAddsFiveSecondsForGoodAndNoIntervalIsFive) {
  Script("slow", {Pending(), Pending("slow_down"), Pending(), Token("t")});
  Script("zero", {Pending(), Token("t")});
  test_support::PollTimerRecorder timer;
  const auto api = Api();
  EXPECT_EQ(PollFor(*api, "slow", 2).status, DeviceAuthorizationStatus::Succeeded);
  EXPECT_EQ(timer.Waits(), (std::vector<std::uint32_t>{2000, 7000, 7000}));
  EXPECT_EQ(PollFor(*api, "zero", 0).status, DeviceAuthorizationStatus::Succeeded);
  // The recorder still holds the three waits of the first poll, so only the last entry belongs to
  // this one.
  EXPECT_EQ(timer.Waits().back(), 5000u);
}

// Requests go out at 0, 5 and 10 s. Two seconds of the 12 then remain, so the last wait is cut to
// 2 s and the poll ends without a fourth request.
TEST_F(DeviceFlowChild, TheCodesLifetimeEndsThePollWithoutAnotherRequest) {
  Script("late", {Pending()});
  test_support::PollTimerRecorder timer;
  const auto api = Api();
  const Poll poll = PollFor(*api, "late", 5, 12);
  EXPECT_EQ(poll.status, DeviceAuthorizationStatus::Expired);
  EXPECT_EQ(timer.Waits(), (std::vector<std::uint32_t>{5000, 5000, 2000}));
  EXPECT_EQ(TokenRequests("late"), 3u);
}

// A code whose answer names no lifetime, or one of 0 or less, lives 30 minutes: the poll
// ends then as for any code that expired, instead of polling for good.
TEST_F(DeviceFlowChild, AMissingZeroOrNegativeLifetimeEndsAfterHalfAnHour) {
  // Written by hand because DeviceReply always includes expires_in. The interval of 600 s divides
  // the half hour into three waits.
  const std::string lifeless =
      R"({"device_code": "lifeless", "user_code": "U", "verification_uri": "https://127.0.0.1/device",
          "interval": 600})";
  // Pushed before Script, whose SetRoutes call publishes it along with the token route.
  routes_.push_back(FakeRoute("POST", kDevice, {{200, lifeless}}));
  Script("lifeless", {Pending()});
  const auto api = Api();
  DeviceAuthorizationData data;
  ASSERT_EQ(GetDeviceAuthorizationData(*api, kClient, "s", u"m", data).code, 200);
  // The first value is whatever the client stored for the missing member. INT32_MIN is the extreme
  // at which negating or subtracting would overflow.
  for (const std::int32_t expiresIn : {data.expires_in, 0, -1, INT32_MIN}) {
    // A new recorder for each lifetime, so the waits start from an empty list.
    test_support::PollTimerRecorder timer;
    // Should the poll not end by itself, the caller's stop ends it.
    timer.AtWait(10, [](Common::Event& stop) { stop.Set(); });
    const Poll poll = PollFor(*api, "lifeless", data.interval, expiresIn);
    EXPECT_EQ(poll.status, DeviceAuthorizationStatus::Expired) << expiresIn;
    // Three waits of 600,000 ms make 1,800 s, the 30 minutes.
    EXPECT_EQ(timer.Waits(), (std::vector<std::uint32_t>{600000, 600000, 600000})) << expiresIn;
  }
  // Four lifetimes with three requests each.
  EXPECT_EQ(TokenRequests("lifeless"), 12u);
}

// The same invalid_request means two things: as the first answer the request itself was refused
// (Failed), after a pending the code was known and is now gone (Expired). Replies with status 500
// or a body that is not JSON end as Failed and do not throw.
TEST_F(DeviceFlowChild, TheServersRefusals) {
  Script("first-invalid", {{400, R"({"error": "invalid_request"})"}});
  Script("later-invalid", {Pending(), {400, R"({"error": "invalid_request"})"}});
  Script("expired", {Pending(), Pending("expired_token")});
  Script("denied", {{400, R"({"error": "access_denied"})"}});
  Script("broken", {{500, "oops"}});
  Script("not-json", {{400, "<html>"}});
  Script("no-token", {{200, "{}"}});
  test_support::PollTimerRecorder timer;
  const auto api = Api();
  struct Case {
    const char* code;
    DeviceAuthorizationStatus status;
    int http;
  };
  using S = DeviceAuthorizationStatus;
  for (const Case c : {Case{"first-invalid", S::Failed, 400},
                       Case{"later-invalid", S::Expired, 400}, Case{"expired", S::Expired, 400},
                       Case{"denied", S::Failed, 400}, Case{"broken", S::Failed, 500},
                       Case{"not-json", S::Failed, 400}, Case{"no-token", S::Succeeded, 200}}) {
    const Poll poll = PollFor(*api, c.code, 1);
    EXPECT_EQ(poll.status, c.status) << c.code;
    EXPECT_EQ(poll.response.code, c.http) << c.code;
  }
  EXPECT_EQ(PollFor(*api, "denied", 1).response.body, R"({"error": "access_denied"})");
  // A 200 reply without access_token still counts as Succeeded and leaves an empty token, so a
  // caller can't take the status alone as proof of a token.
  EXPECT_EQ(PollFor(*api, "no-token", 1).token, "");
  EXPECT_EQ(TokenRequests("first-invalid"), 1u);
}

TEST_F(DeviceFlowChild, TheStopEventEndsAWaitWithoutAnotherRequest) {
  Script("stop", {Pending()});
  test_support::PollTimerRecorder timer;
  // Waits are counted from 0, so this sets the stop in the second wait: request, wait 0, request,
  // wait 1. That gives the two requests expected below.
  timer.AtWait(1, [](Common::Event& stop) { stop.Set(); });
  const auto api = Api();
  const Poll poll = PollFor(*api, "stop", 3);
  EXPECT_EQ(poll.status, DeviceAuthorizationStatus::Stopped);
  EXPECT_EQ(TokenRequests("stop"), 2u);
}

// No recorder here: the waits really pass, because elapsed time is what is tested.
TEST_F(DeviceFlowChild, RealWaitsKeepTheIntervalAndSeeTheStopAtOnce) {
  Script("timed", {Pending(), Token("t")});
  Script("cancelled", {Pending()});
  const auto api = Api();
  EXPECT_EQ(PollFor(*api, "timed", 1).status, DeviceAuthorizationStatus::Succeeded);
  const auto sent = cloud_->RequestsTo("POST", kToken);
  ASSERT_EQ(sent.size(), 2u);
  // Both times are the server's. The limit sits a little below the one-second interval to allow
  // for timer rounding.
  EXPECT_GE(sent[1]["time"].asDouble() - sent[0]["time"].asDouble(), 0.95);
  const auto start = std::chrono::steady_clock::now();
  // The stop comes 300 ms into a wait of 60 s. The ten-second limit is far from both, so a slow
  // machine passes and a wait that runs its full length fails.
  std::thread canceller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop_.Set();
  });
  const Poll poll = PollFor(*api, "cancelled", 60);
  // Joined before the checks: destroying a thread that is still joinable would terminate the
  // process.
  canceller.join();
  EXPECT_EQ(poll.status, DeviceAuthorizationStatus::Stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(TokenRequests("cancelled"), 1u);
}

TEST_F(DeviceFlowChild, ARequestInFlightFinishesBeforeTheStopIsSeen) {
  // The last argument delays the answer by 800 ms, so the stop at 200 ms falls while the request
  // is under way.
  Script("slow-answer", {FakeAnswer(400, R"({"error": "authorization_pending"})", 800)});
  const auto api = Api();
  stop_.Reset();
  const auto start = std::chrono::steady_clock::now();
  std::thread canceller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop_.Set();
  });
  const Poll poll = PollFor(*api, "slow-answer", 60);
  canceller.join();
  EXPECT_EQ(poll.status, DeviceAuthorizationStatus::Stopped);
  // The answer that arrived after the stop is still handed back along with the Stopped status.
  EXPECT_EQ(poll.response.code, 400);
  // Had the stop cut the request short, the poll would have returned after about 200 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(750));
  EXPECT_EQ(TokenRequests("slow-answer"), 1u);
}

TEST_F(DeviceFlowChild, AnEndpointOutsideTlsIsRefused) {
  // Only the device endpoint becomes http; the issuer and token endpoint stay https. One plain
  // endpoint is enough for the refusal.
  cloud_->SetRoutes({FakeRoute("GET", kMetadata, {{200, Metadata("http")}})});
  const auto api = Api();
  DeviceAuthorizationData data;
  const Common::Error error =
      test_support::Thrown([&] { GetDeviceAuthorizationData(*api, kClient, "s", u"m", data); });
  EXPECT_EQ(error.Code(), kInsecureEndpoint);
  EXPECT_EQ(Utf8(error.Message()),
            "The authorization server named an endpoint that is not https: "
            "'http://127.0.0.1/bc/device'.");
  EXPECT_TRUE(cloud_->RequestsTo("POST", kDevice).empty());
  // The metadata fetch is the sole request on record: the endpoint is refused before the form is
  // sent to it.
  EXPECT_EQ(cloud_->Requests().size(), 1u);
}

// The server certificate's public key as libcurl's pin: "sha256//" and its digest.
std::string Pin(const std::string& certificate) {
  std::string out;
  // The key is taken from the certificate, converted to DER, hashed in binary and encoded. The -A
  // keeps the base64 on one line without a newline, which would otherwise end up in the pin.
  Common::CommandRunner::Current().Run(
      "openssl x509 -in " + certificate +
          " -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | "
          "openssl base64 -A",
      {}, &out);
  return "sha256//" + out;
}

// Each fetch uses a new client, so cached metadata can't hide a trust failure. The order matters
// for the system store: it must fail before the test CA is added to it.
TEST_F(DeviceFlowChild, TheTrustModes) {
  cloud_->SetRoutes({FakeRoute("GET", kMetadata, {{200, Metadata()}})});
  // No CA is named here: the matching key alone makes the connection acceptable.
  EXPECT_EQ(GetAuthorizationServerMetadata(
                *Api({kTrustPinnedKey, "", Pin(cloud_->Certificates().serverFile)}))
                .code,
            200);
  const Common::Error wrongPin = test_support::Thrown([&] {
    GetAuthorizationServerMetadata(
        *Api({kTrustPinnedKey, "", Pin(cloud_->Certificates().otherFile)}));
  });
  // libcurl's result 90 is a pinned key that does not match; the 60 below is a certificate that
  // could not be verified.
  EXPECT_EQ(wrongPin.FindNumber("curlResult"), 90);
  const Common::Error unknownCa = test_support::Thrown([&] {
    GetAuthorizationServerMetadata(*Api({kTrustSystemCa, "", ""}));
  });
  EXPECT_EQ(unknownCa.FindNumber("curlResult"), 60);
  // This changes the system's CA bundle, which the case can do because Cloud skips it outside the
  // sandbox. The temporary stream is closed at the end of the statement, so the CA is on disk
  // before the next fetch.
  std::ofstream("/etc/ssl/certs/ca-certificates.crt", std::ios::app)
      << test_support::ReadFileText(cloud_->CaFile());
  EXPECT_EQ(GetAuthorizationServerMetadata(*Api({kTrustSystemCa, "", ""})).code, 200);
}

class DeviceFlowNet : public CloudNet::ChildCase {};

// Starts one child case in the sandbox. The parameter must be the exact name of a DeviceFlowChild
// case, since it is joined into the filter.
TEST_P(DeviceFlowNet, PassesInTheSandbox) {
  CloudNet::RunNet(std::string("DeviceFlowChild.") + GetParam());
}

// A new child case has to be listed here too: run directly it is skipped, so without an entry it
// would never be exercised. The name also becomes the parent's test name, which GoogleTest limits
// to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceFlowNet,
    ::testing::Values("AFailedMetadataFetchIsReturnedAndTriedAgain", "MetadataThatIsNotJsonThrows",
                      "TheDeviceAuthorizationSendsItsFormEncoded",
                      "AMemberOfTheWrongKindIsAJsonError", "PendingTwiceThenTheToken",
                      "SlowDownAddsFiveSecondsForGoodAndNoIntervalIsFive",
                      "TheCodesLifetimeEndsThePollWithoutAnotherRequest",
                      "AMissingZeroOrNegativeLifetimeEndsAfterHalfAnHour", "TheServersRefusals",
                      "TheStopEventEndsAWaitWithoutAnotherRequest",
                      "RealWaitsKeepTheIntervalAndSeeTheStopAtOnce",
                      "ARequestInFlightFinishesBeforeTheStopIsSeen",
                      "AnEndpointOutsideTlsIsRefused", "TheTrustModes"),
    CloudNet::ChildName);

}  // namespace
