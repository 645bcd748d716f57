/*
 * Checks the client's logic around tokens, retry policies and service errors without any network.
 * CountingClient replaces the refresh with a counter, so each test can tell a cached token from a
 * new one. The other tests cover which of four retry policies applies, how an error response is
 * classified by status, domain and code, and how C strings are duplicated.
 */
#include "agentcore/client/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "agentcore/error/osk_exception.h"
#include "support/osk_log_capture.h"
#include "support/osk_settings.h"
#include "support/osk_stub_client.h"

namespace {

using ::testing::ElementsAre;

constexpr std::int64_t kSecondNs = 1'000'000'000;

// A client whose refresh hands out "fresh-<n>", valid for an hour.
class CountingClient : public test_support::OskStubClient {
 public:
  std::string RefreshToken() override {
    // The refresh must store the token as well as return it, because the next cached read looks at
    // the stored one; otherwise each read would refresh again.
    const std::string token = "fresh-" + std::to_string(++refreshes);
    StoreToken({"bearer", token, Osk::SteadyNowNs() + 3600 * kSecondNs});
    return token;
  }
  int refreshes = 0;
};

TEST(ClientTokenCache, ATokenWithLessThan30SecondsLeftIsRefreshedFirst) {
  test_support::OskLogCapture log(3);
  CountingClient client;
  EXPECT_EQ(client.GetCachedAccessToken(), "fresh-1") << "the empty cache refreshes";
  // The two stored tokens sit one second either side of the 30-second limit: 31 seconds left is
  // served as it is, 29 triggers a refresh.
  client.StoreToken({"bearer", "kept", Osk::SteadyNowNs() + 31 * kSecondNs});
  EXPECT_EQ(client.GetCachedAccessToken(), "kept");
  client.StoreToken({"bearer", "stale", Osk::SteadyNowNs() + 29 * kSecondNs});
  EXPECT_EQ(client.GetCachedAccessToken(), "fresh-2");
  EXPECT_EQ(client.GetCachedAccessToken(), "fresh-2");
  // One refresh for the empty cache and one for the stale token; the repeated read came from the
  // cache. Each refresh logs one line.
  EXPECT_EQ(client.refreshes, 2);
  EXPECT_THAT(log.Lines(), ElementsAre("level=dbg; message=token has expired, try to refresh...",
                                       "level=dbg; message=token has expired, try to refresh..."));
}

// The first policy with a nonzero time limit wins, in the order request, client, default retry
// settings; the reconnect policy is the last resort. Addresses are compared, so the result must be
// the policy object itself and not an equal copy.
TEST(SelectRetryPolicy, OnlyTheTimeLimitDecides) {
  test_support::ScopedOskSettings keep;
  CountingClient client;
  Osk::OskRequest request;
  request.retryPolicy.callback = [](const osk_error_t*, std::uint32_t, void*) -> osk_bool_t {
    return 1;
  };
  Osk::OskGlobalSettings& settings = Osk::GlobalSettings();
  EXPECT_EQ(&Osk::SelectRetryPolicy(client, &request), &settings.reconnectPolicy)
      << "a callback without a time limit is passed over";
  settings.defaultRetryPolicy.timeLimitMs = 7;
  EXPECT_EQ(&Osk::SelectRetryPolicy(client, nullptr), &settings.defaultRetryPolicy);
  client.SetRetryPolicy(9, nullptr, nullptr);
  EXPECT_EQ(&Osk::SelectRetryPolicy(client, &request), &client.OwnRetryPolicy());
  EXPECT_EQ(client.OwnRetryPolicy().timeLimitMs, 9u);
  EXPECT_FALSE(client.OwnRetryPolicy().callback);
  request.retryPolicy.timeLimitMs = 3;
  EXPECT_EQ(&Osk::SelectRetryPolicy(client, &request), &request.retryPolicy);
  EXPECT_EQ(&Osk::SelectRetryPolicy(client, nullptr), &client.OwnRetryPolicy());
}

TEST(ClientErrors, InvalidClientAndServiceErrors) {
  struct Case {
    int status;
    const char* domain;
    const char* code;
    bool invalidClient;
    bool agentCore;
  };
  // An invalid client needs status 401 from IDP, with either spelling of the code; 403 does not
  // count. An AGENT_CORE error counts as the service's own with 500 or 404 but not with 401.
  const Case cases[] = {
      {401, "IDP", "INVALID_CLIENT", true, false},
      {401, "IDP", "InvalidClient", true, false},
      {401, "AGENT_CORE", "invalid_client", false, false},
      {403, "IDP", "INVALID_CLIENT", false, false},
      {500, "AGENT_CORE", "X", false, true},
      {404, "AGENT_CORE", "X", false, true},
      {401, "AGENT_CORE", "X", false, false},
      {500, "CLOUD", "X", false, false},
  };
  for (const Case& c : cases) {
    Osk::OskResponse response;
    response.status = c.status;
    response.headerLines = {"Content-Type: application/json"};
    // The exception takes domain and code from this JSON body, while the status comes from the
    // response itself.
    response.body = std::string(R"({"domain":")") + c.domain + R"(","code":")" + c.code + "\"}";
    const Osk::OskErrorException e(response);
    EXPECT_EQ(Osk::IsInvalidClientError(e), c.invalidClient) << c.status << c.domain << c.code;
    EXPECT_EQ(Osk::IsAgentCoreError(e), c.agentCore) << c.status << c.domain << c.code;
  }
}

TEST(DupCString, ANewArrayWithTheTerminatingZero) {
  const std::unique_ptr<char[]> copy(Osk::DupCString("abc"));
  // Comparing 4 bytes includes the terminating zero, which a comparison of the 3 letters would
  // miss.
  EXPECT_EQ(std::memcmp(copy.get(), "abc", 4), 0);
  const std::unique_ptr<char[]> empty(Osk::DupCString(""));
  EXPECT_EQ(empty[0], '\0');
}

}  // namespace
