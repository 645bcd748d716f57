// The device flow's pieces that need no server: the base URL, the countdown of the code,
// the reply bodies as the log shows them; and the browser's
// command line and the enrollment approval page shared with the enrollment strategy.
#include "registration/strategy/device_flow.h"

#include <gtest/gtest.h>

#include <ctime>

#include "registration/strategy/browser_launch.h"
#include "registration/strategy/enrollment_helper.h"
#include "registration/strategy/strategy_fixture.h"

namespace {

// A trailing slash is not doubled, and an empty address stays empty instead of becoming "/bc".
TEST(DeviceFlowBaseUrl, JoinsBcWithOneSlash) {
  EXPECT_EQ(DeviceFlowBaseUrl("https://cloud.example"), "https://cloud.example/bc");
  EXPECT_EQ(DeviceFlowBaseUrl("https://cloud.example/"), "https://cloud.example/bc");
  EXPECT_EQ(DeviceFlowBaseUrl(""), "");
}

// The arguments are the code, its start time and its lifetime in seconds. 3 * 3600 + 25 * 60 + 9
// seconds show as 03:25:09.
TEST(ExpiryText, CountsDownAndStopsAtZero) {
  const std::time_t now = std::time(nullptr);
  const std::string fresh = FormatExpiryText("WDJB-MJHT", now, 3 * 3600 + 25 * 60 + 9);
  // A second may pass between the two clocks.
  EXPECT_TRUE(fresh == "WDJB-MJHT (expires in 03:25:09)" ||
              fresh == "WDJB-MJHT (expires in 03:25:08)")
      << fresh;
  EXPECT_EQ(FormatExpiryText("WDJB-MJHT", now - 900, 900), "WDJB-MJHT (expires in 00:00:00)");
  // 4100 seconds past the end: the rest is held at zero and not shown as a negative time.
  EXPECT_EQ(FormatExpiryText("WDJB-MJHT", now - 5000, 900), "WDJB-MJHT (expires in 00:00:00)");
}

// Secret members are masked at each depth, inside nested objects and arrays too, while user_code
// stays readable. The body is written out again in indented form, so its layout differs from the
// reply. Text that is not JSON, or is empty, comes back unchanged.
TEST(ReplyBodies, ShowNoDeviceCodeAndNoToken) {
  const std::string body =
      R"({"access_token": "SENTINEL-A", "refresh_token": "SENTINEL-R", "device_code": "SENTINEL-D",)"
      R"( "user_code": "WDJB", "nested": {"id_token": "SENTINEL-I"}, "list": [{"device_code": "SENTINEL-L"}]})";
  const std::string shown = MaskedReplyBody(body);
  EXPECT_EQ(shown.find("SENTINEL"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"user_code\" : \"WDJB\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n   \"access_token\" : \"***\""), std::string::npos) << shown;
  EXPECT_EQ(MaskedReplyBody("not json"), "not json");
  EXPECT_EQ(MaskedReplyBody(""), "");
}

TEST(BrowserCommand, QuotesEachValueAndRunsThroughSudoForTheInvokingUser) {
  {
    test_support::ScopedEnv noSudo("SUDO_USER", std::nullopt);
    // A quote inside a value closes the quoted part, adds an escaped quote and opens it again, so
    // the shell sees one argument and the '&' of the URL does not end the command. The last '&'
    // runs the browser in the background.
    EXPECT_EQ(BrowserCommandLine("/usr/bin/xdg-open", "https://a.example/x?a=1&b='2'"),
              "'/usr/bin/xdg-open' 'https://a.example/x?a=1&b='\\''2'\\''' &");
  }
  test_support::ScopedEnv sudo("SUDO_USER", "ann; id");
  // The user name is quoted like the other values, so its "; id" stays part of the name and does
  // not run as a second command.
  EXPECT_EQ(BrowserCommandLine("/usr/bin/xdg-open", "https://a.example/"),
            "sudo -i -u 'ann; id' '/usr/bin/xdg-open' 'https://a.example/' &");
  test_support::RecordingRunner runner;
  runner.SetDefault(0);
  // The result follows the runner's status: 0 is success, -1 below is failure.
  EXPECT_TRUE(LaunchBrowser("/usr/bin/xdg-open", "https://a.example/"));
  ASSERT_EQ(runner.Calls().size(), 1u);
  EXPECT_TRUE(runner.Calls()[0].options.cleanLibraryEnvironment);
  EXPECT_FALSE(runner.Calls()[0].captured);
  runner.SetDefault(-1);
  EXPECT_FALSE(LaunchBrowser("/usr/bin/xdg-open", "https://a.example/"));
}

TEST(BrowserCommand, OpensOnlyHttpsPages) {
  EXPECT_TRUE(IsHttpsUrl("https://cloud.example/device"));
  EXPECT_TRUE(IsHttpsUrl("HTTPS://cloud.example/"));
  EXPECT_FALSE(IsHttpsUrl("http://cloud.example/device"));
  EXPECT_FALSE(IsHttpsUrl("file:///etc/shadow"));
  EXPECT_FALSE(IsHttpsUrl("https://"));
  EXPECT_FALSE(IsHttpsUrl(""));
}

// Both values are encoded, so '&' or '=' in the token cannot add a query field. The last argument
// selects the form that hides the token but still shows the agent id.
TEST(EnrollmentStatusUrl, EncodesTheValuesAndMasksTheToken) {
  EXPECT_EQ(EnrollmentStatusUrl("https://cloud.example", "a&b=c d", "id/1", false),
            "https://cloud.example/ui/approve_reg?enrollment_token=a%26b%3dc%20d&agent_id=id%2f1");
  EXPECT_EQ(EnrollmentStatusUrl("https://cloud.example", "a&b=c d", "id/1", true),
            "https://cloud.example/ui/approve_reg?enrollment_token=******&agent_id=id%2f1");
}

}  // namespace
