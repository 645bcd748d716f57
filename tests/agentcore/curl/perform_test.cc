// Perform, the direct client's one-call request, against the fake service on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "agentcore/curl/curl_request.h"
#include "agentcore/curl/handle_pool.h"
#include "agentcore/error/osk_exception.h"
#include "support/fake_ostrel_service.h"
#include "support/osk_log_capture.h"
#include "support/osk_settings.h"
#include "support/stop_run.h"
#include "support/temp_dir.h"

namespace {

using test_support::FakeAnswer;
using test_support::FakeRequestHeader;
using test_support::FakeRoute;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class PerformTest : public testing::Test {
 protected:
  // Most requests here carry no token, so the fake is told not to check for one.
  PerformTest() { service_.Set("check_tokens", false); }

  Osk::OskResponse Call(const std::string& method, const std::string& path,
                        const std::vector<std::string>& headers = {}, const std::string& body = "",
                        std::int64_t timeoutMs = 0) {
    // Each call borrows a handle for itself and gives it back on return, also when Perform throws.
    // A test can therefore make any number of calls in a row with a pool of 2.
    Osk::BorrowedHandle handle = pool_.Borrow();
    return Osk::Perform(handle, "", true, true, method, service_.Location() + path, headers, body,
                        timeoutMs);
  }

  test_support::ScopedOskSettings settings_;
  test_support::TempDir dir_;
  test_support::FakeOstrelService service_{dir_.path()};
  Osk::CURLEasyHandlePool pool_{2};
};

TEST_F(PerformTest, AnyStatusIsAResultWithItsHeadersAndBody) {
  FakeAnswer busy(503, "later");
  busy.headers = {{"Retry-After", "7"}, {"Content-Type", "text/plain"}};
  service_.SetRoutes({FakeRoute("POST", "/busy", {busy})});
  test_support::OskLogCapture log(2);
  const Osk::OskResponse response =
      Call("POST", "/busy", {"Authorization: Bearer abc", "Accept: x"}, "a=1");
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(response.body, "later");
  // The header counts seconds and the field milliseconds, so 7 becomes 7000.
  EXPECT_EQ(response.retryAfterMs, 7000);
  // Here the target is the method with the full URL, since the direct client has no fixed location
  // to leave out.
  EXPECT_EQ(response.target, "POST " + service_.Location() + "/busy");
  EXPECT_EQ(response.headerLines.front(), "HTTP/1.1 503 Service Unavailable");
  EXPECT_THAT(response.headerLines, testing::Contains("Retry-After: 7"));
  EXPECT_EQ(response.headerLines.back(), "");
  const Json::Value sent = service_.RequestsTo("POST", "/busy").at(0);
  EXPECT_EQ(sent["body"].asString(), "a=1");
  EXPECT_EQ(FakeRequestHeader(sent, "Authorization"), "Bearer abc");
  // The whole call is one line. "Authorization: Bearer abc" has 15 + 10 = 25 characters and shows
  // only that number. Accept and Retry-After are not among the headers that are logged, and the
  // Content-Length of 5 is that of "later".
  EXPECT_THAT(log.Lines(), ElementsAre("level=inf; message=> " + response.target +
                                       " [Authorization: 25; ] > 503 [ Content-Type: text/plain; "
                                       "Content-Length: 5; ]"));
}

// A Retry-After of more seconds than milliseconds can count is the longest wait they can.
TEST_F(PerformTest, ARetryAfterBeyondMillisecondsIsTheLongestWait) {
  // The largest 64-bit value is 9223372036854775807. Dividing by 1000 drops the last three digits
  // and multiplying puts zeros there, which gives 9223372036854775000, the most whole seconds that
  // fit.
  constexpr std::int64_t kLongest = std::numeric_limits<std::int64_t>::max() / 1000 * 1000;
  // The first two values would overflow when multiplied by 1000, so they are cut to the longest
  // wait. 9223372036854775 reaches it exactly, and one second less is converted as usual. 0 stays
  // 0.
  const std::pair<const char*, std::int64_t> cases[] = {{"92233720368547758", kLongest},
                                                        {"9223372036854775807", kLongest},
                                                        {"9223372036854775", kLongest},
                                                        {"9223372036854774", 9223372036854774000},
                                                        {"0", 0}};
  for (const auto& [header, ms] : cases) {
    FakeAnswer busy(429, "later");
    busy.headers = {{"Retry-After", header}};
    service_.SetRoutes({FakeRoute("GET", "/busy", {busy})});
    EXPECT_EQ(Call("GET", "/busy").retryAfterMs, ms) << header;
  }
}

TEST_F(PerformTest, HeadHasNoBodyAndNoHeaderLines) {
  service_.SetRoutes({FakeRoute("HEAD", "/ping", {{200, "not sent"}})});
  const Osk::OskResponse response = Call("HEAD", "/ping");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "");
  // The server does send headers for HEAD, but Perform returns none of them. A caller who needs a
  // response header can't get it this way.
  EXPECT_TRUE(response.headerLines.empty());
  EXPECT_EQ(service_.Requests().back()["method"].asString(), "HEAD");
}

TEST_F(PerformTest, HeadToAStalledServerEndsAfterFiveSecondsUnlessGivenItsOwn) {
  FakeAnswer silent;
  silent.action = "stall";
  // Both methods meet the same stall, so the different waits below come from the client's rules
  // alone.
  service_.SetRoutes(
      {FakeRoute("HEAD", "/silent", {silent}), FakeRoute("GET", "/silent", {silent})});
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(Call("HEAD", "/silent"), Osk::Curl::Exception);
  const auto head = std::chrono::steady_clock::now() - start;
  // HEAD without a time-out gets 5 seconds. The lower bound sits a little under that to allow for
  // timer inaccuracy, the upper one leaves room for a slow machine.
  EXPECT_GE(head, std::chrono::milliseconds(4900));
  EXPECT_LT(head, std::chrono::seconds(8));
  start = std::chrono::steady_clock::now();
  // A time-out given with the call replaces the 5 seconds for HEAD.
  EXPECT_THROW(Call("HEAD", "/silent", {}, "", 300), Osk::Curl::Exception);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // A GET without its own time-out takes the global default, set to 300 ms here so that the test
  // ends quickly.
  Osk::GlobalSettings().defaultRequestTimeoutMs = 300;
  start = std::chrono::steady_clock::now();
  try {
    Call("GET", "/silent");
    ADD_FAILURE() << "answered";
  } catch (const Osk::Curl::Exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("GET " + service_.Location() + "/silent: Timeout was reached"));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(PerformTest, AHeaderLineWithALineBreakIsNeverSent) {
  // The refusal is an OskErrorException and not the libcurl exception of a failed transfer,
  // because the lines are checked before anything is sent.
  EXPECT_THROW(Call("GET", "/x", {"X-Token: a\r\nInjected: 1"}), Osk::OskErrorException);
  EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(PerformTest, AFailedTransferNamesTheTarget) {
  Osk::BorrowedHandle handle = pool_.Borrow();
  try {
    // Called directly, since Call would put the service's location in front of the path. Port 1 is
    // taken to have no listener, so the connection is refused at once.
    Osk::Perform(handle, "", true, true, "GET", "http://127.0.0.1:1/x", {}, "", 0);
    ADD_FAILURE() << "connected";
  } catch (const Osk::Curl::Exception& e) {
    EXPECT_STREQ(e.what(), "GET http://127.0.0.1:1/x: Couldn't connect to server");
  }
}

// A run asked to stop does not wait out the request's time-out (a minute here) for a
// server that never answers: the transfer ends soon after the signal.
TEST(PerformStopped, AStopSignalEndsARequestThatIsNeverAnswered) {
  test_support::StopRun run;
  test_support::ScopedOskSettings settings;
  test_support::TempDir dir;
  test_support::FakeOstrelService service{dir.path()};
  service.Set("check_tokens", false);
  FakeAnswer silent;
  silent.action = "stall";
  service.SetRoutes({FakeRoute("GET", "/silent", {silent})});
  Osk::CURLEasyHandlePool pool{1};
  // Declared after the pool, so the handle goes back before the pool is destroyed, also when the
  // call throws.
  Osk::BorrowedHandle handle = pool.Borrow();
  // Waits for the request to reach the service, so the signal interrupts a running transfer.
  run.SignalWhen(SIGTERM, [&] { return service.RequestsTo("GET", "/silent").size() == 1; });
  // The direct client reports the stop as a libcurl exception, where the local connection gives
  // code 12. Callers of the two have to catch different types.
  EXPECT_THROW(
      Osk::Perform(handle, "", true, true, "GET", service.Location() + "/silent", {}, "", 60000),
      Osk::Curl::Exception);
  EXPECT_LT(run.SinceSignal(), test_support::StopRun::kPromptly);
}

}  // namespace
