#include "agentcore/records/osk_records.h"

#include <gtest/gtest.h>

namespace {

TEST(OskGlobalSettings, StartsWithTheInitialValues) {
  const Osk::OskGlobalSettings& settings = Osk::GlobalSettings();
  EXPECT_EQ(settings.homePath, "");
  EXPECT_EQ(settings.socketPath, "");
  EXPECT_EQ(settings.unitName, "");
  EXPECT_TRUE(settings.verifyTlsPeer);
  EXPECT_EQ(settings.logSink, nullptr);
  EXPECT_EQ(settings.logThreshold, 0);
  EXPECT_EQ(settings.handlePoolSize, 32);
  EXPECT_EQ(settings.defaultRetryPolicy.timeLimitMs, 0u);
  EXPECT_FALSE(settings.defaultRetryPolicy.IsSet());
  EXPECT_EQ(settings.reconnectPolicy.timeLimitMs, 15000u);
  EXPECT_FALSE(settings.reconnectPolicy.callback);
  EXPECT_EQ(settings.defaultRequestTimeoutMs, 0);
}

TEST(OskRequest, NewRequestIsEmpty) {
  const Osk::OskRequest request;
  EXPECT_EQ(request.method, "");
  EXPECT_EQ(request.path, "");
  EXPECT_TRUE(request.headerLines.empty());
  EXPECT_EQ(request.body, "");
  EXPECT_EQ(request.user, "");
  EXPECT_EQ(request.password, "");
  EXPECT_EQ(request.retryPolicy.timeLimitMs, 0u);
  EXPECT_FALSE(request.retryPolicy.callback);
  EXPECT_EQ(request.retryPolicy.context, nullptr);
  EXPECT_EQ(request.timeoutMs, 0);
  EXPECT_EQ(request.cancelCallback, nullptr);
  EXPECT_FALSE(request.overSocket);
}

TEST(OskRequest, HeaderTestsCompareLinePrefixesCaseSensitively) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool lacksAuthorization;
    bool lacksExpect;
  };
  const Case cases[] = {
      {"none", {}, true, true},
      {"both", {"Authorization: Bearer t", "Expect:"}, false, false},
      {"lower case", {"authorization: Bearer t", "expect:"}, true, true},
      {"name inside a value", {"X-Note: Authorization: no", "X-Expect: 1"}, true, true},
      {"prefix without colon", {"Authorization Bearer", "Expect 100"}, true, true},
  };
  for (const Case& c : cases) {
    Osk::OskRequest request;
    request.headerLines = c.lines;
    EXPECT_EQ(request.LacksAuthorization(), c.lacksAuthorization) << c.name;
    EXPECT_EQ(request.LacksExpect(), c.lacksExpect) << c.name;
  }
}

}  // namespace
