// The records the program makes from its options for the libraries below it.
#include "setup/entry/option_records.h"

#include <gtest/gtest.h>

#include "support/captured_log.h"

namespace {

TEST(UserProxySettings, NeedsAHostAndDefaultsToPort80) {
  SetupOptions options;
  // Default options carry no host, so the result is an empty optional rather than a record with
  // blank fields.
  EXPECT_FALSE(GetUserProxySettings(options).has_value());

  options.httpProxyHost = "proxy.example";
  const std::optional<HttpProxySettings> alone = GetUserProxySettings(options);
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(alone->host, "proxy.example");
  EXPECT_EQ(alone->port, 80);
  EXPECT_EQ(alone->login, "");
  EXPECT_EQ(alone->password, "");

  // The capture starts before the second call so that it covers whatever that call logs. The
  // password must reach the record intact yet stay out of the log, and its distinctive text keeps
  // the search from matching by chance.
  test_support::CapturedLog log;
  options.httpProxyPort = 3128;
  options.httpProxyLogin = "alice";
  options.httpProxyPassword = "Secret-Sentinel-7";
  const std::optional<HttpProxySettings> full = GetUserProxySettings(options);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->port, 3128);
  EXPECT_EQ(full->login, "alice");
  EXPECT_EQ(full->password, "Secret-Sentinel-7");
  EXPECT_EQ(log.Text().find("Secret-Sentinel-7"), std::string::npos);
}

}  // namespace
