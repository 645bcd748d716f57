// The device-flow strategy in the sandbox against the fake device-authorization server,
// with the scripted operator: an approved code registered with its token and user code, a
// cancel during a wait, an expired code renewed, a refused authorization, the browser
// opened only on https pages, and no device code or token in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "registration/net/strategy_net.h"
#include "registration/strategy/device_flow.h"
#include "run/errors/installer_error.h"
#include "support/poll_timer_recorder.h"
#include "support/raised_message.h"
#include "support/scoped_env.h"

namespace {

using CloudNet::kMetadata;
using CloudNet::Metadata;
using CloudNet::Pending;
using CloudNet::Token;
using test_support::FakeAnswer;
using test_support::FakeRoute;

using CloudNet::DeviceReply;
using CloudNet::kDevice;
using CloudNet::kToken;

// A fragment of the main prompt, used to match the scripted operator's answers to it.
constexpr const char* kMainText = "To complete the setup, register the machine";

// Fixture for the whole registration path: Serve scripts the server, the scripted operator answers
// the prompts, and RegisterByDeviceFlow runs the strategy. The outcome is then read from the
// recorded enlister calls, the log and the server's requests.
class DeviceFlowStrategyChild : public CloudNet::StrategyCloud {
 protected:
  // Device answers are given in order, so a second authorization gets the second reply. Token
  // answers are tied to a device code, so a poll with an outdated code can't receive the new
  // code's token.
  void Serve(const std::vector<FakeAnswer>& device,
             const std::vector<std::pair<std::string, std::vector<FakeAnswer>>>& tokens) {
    std::vector<Json::Value> routes = {FakeRoute("GET", kMetadata, {{200, Metadata()}}),
                                       FakeRoute("POST", kDevice, device)};
    for (const auto& [code, answers] : tokens) {
      routes.push_back(FakeRoute("POST", kToken, answers, {{"device_code", code}}));
    }
    cloud_->SetRoutes(routes);
  }
  // Prepare has to run before the registration. The result tells whether the machine was
  // registered; cases that expect an exception call the helper's RegisterNow themselves.
  bool RegisterByDeviceFlow() {
    RegisterMspOauth2Helper helper(options_);
    helper.Prepare();
    return Register(helper);
  }
};

TEST_F(DeviceFlowStrategyChild, AnApprovedCodeRegistersWithItsTokenAndUserCode) {
  test_support::PollTimerRecorder timer;
  // Device code and token share the word SENTINEL, so one search finds a leak of either. The user
  // code lacks it because it is meant to be shown and logged.
  Serve({{200, DeviceReply("SENTINEL-DEVICE", "WDJB-MJHT")}},
        {{"SENTINEL-DEVICE", {Pending(), Token("SENTINEL-ACCESS")}}});
  op_.AnswerContaining(kMainText, test_support::ScriptedOperator::kWake);
  EXPECT_TRUE(RegisterByDeviceFlow());
  const std::vector<test_support::EnlisterCall> calls = test_support::EnlisterCalls("");
  ASSERT_EQ(calls.size(), 1u);
  // The token travels in the enlister's options, and the loop below checks that it is not among
  // the process arguments, which other local users can often read. The approved user code becomes
  // the deployment tag.
  EXPECT_EQ(calls[0].options,
            "-s\nqovra\n-t\ncloud\n-a\nhttps://127.0.0.1\n-o\nregister\n--token\nSENTINEL-ACCESS\n"
            "--deployment-tag\nWDJB-MJHT\n--raw\n");
  for (const std::string& arg : calls[0].argv) EXPECT_EQ(arg.find("SENTINEL"), std::string::npos);
  const std::string log = log_.Text();
  EXPECT_EQ(log.find("SENTINEL"), std::string::npos) << log;
  EXPECT_EQ(out_.find("SENTINEL"), std::string::npos);
  // Each text starts at the colon, so whatever the log puts before it is not compared. The device
  // code must appear masked while the user code stays readable; 600 and 5 are the defaults of
  // DeviceReply.
  for (const char* line :
       {":Running registration using OAuth2 device flow\n",
        ":Registration server url:<https://127.0.0.1> port:<443>\n",
        ":BC url:<https://127.0.0.1/bc> port:<443>\n",
        ":Got device authorization data: dev:<***>, user:<WDJB-MJHT>, "
        "verUri:<https://127.0.0.1/device>, "
        "verUriComplete:<https://127.0.0.1/device?user_code=WDJB-MJHT>, "
        "exp:<600>, int:<5>\n",
        ":Token acquired, starting actual registration\n", ":Enlister tool successful\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
  }
  const std::vector<Json::Value> sent = cloud_->RequestsTo("POST", kDevice);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["form"]["client_id"].asString(), "6f2d94c1-3b7e-4a58-9c0d-81e5f7a2b463");
}

// Runs without a recorder, so the poll's waits are real and a late reaction to the cancel would
// show in the elapsed time.
TEST_F(DeviceFlowStrategyChild, CancelDuringAWaitReturnsAtOnce) {
  Serve({{200, DeviceReply("dc", "CODE")}}, {{"dc", {Pending()}}});
  op_.AnswerContaining(kMainText, "Cancel");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RegisterByDeviceFlow());
  // The poll waits its five seconds on the stop event.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_NE(log_.Text().find(":Registration was cancelled by user\n"), std::string::npos);
  EXPECT_TRUE(test_support::EnlisterCalls("").empty());
}

// The first code is pending and then expires, which leads to a second authorization. Its code gets
// a token at once, and the operator is not asked to start over.
TEST_F(DeviceFlowStrategyChild, AnExpiredCodeIsRenewed) {
  test_support::PollTimerRecorder timer;
  Serve({{200, DeviceReply("first", "OLD-CODE")}, {200, DeviceReply("second", "NEW-CODE")}},
        {{"first", {Pending(), Pending("expired_token")}}, {"second", {Token("at")}}});
  op_.AnswerContaining(kMainText, test_support::ScriptedOperator::kWake);
  EXPECT_TRUE(RegisterByDeviceFlow());
  EXPECT_EQ(cloud_->RequestsTo("POST", kDevice).size(), 2u);
  const std::vector<test_support::EnlisterCall> calls = test_support::EnlisterCalls("");
  ASSERT_EQ(calls.size(), 1u);
  // The tag must be the user code that belongs to the token, not the expired one.
  EXPECT_NE(calls[0].options.find("--deployment-tag\nNEW-CODE\n"), std::string::npos);
}

// An access_denied is final: no new code is requested as for an expired one. The registration
// returns false with a log line, whereas a refused authorization in the next case throws.
TEST_F(DeviceFlowStrategyChild, ARefusedPollRegistersNothing) {
  test_support::PollTimerRecorder timer;
  Serve({{200, DeviceReply("dc", "CODE")}}, {{"dc", {{400, R"({"error": "access_denied"})"}}}});
  op_.AnswerContaining(kMainText, test_support::ScriptedOperator::kWake);
  EXPECT_FALSE(RegisterByDeviceFlow());
  EXPECT_NE(log_.Text().find(":Failed to acquire token\n"), std::string::npos);
  EXPECT_TRUE(test_support::EnlisterCalls("").empty());
}

TEST_F(DeviceFlowStrategyChild, ARefusedAuthorizationEndsTheRunWithItsStatus) {
  // The refusal carries a device code of its own, to check that logging an error body does not
  // reveal it. No token routes are needed because the poll is never reached.
  Serve({{400, R"({"error": "invalid_client", "device_code": "SENTINEL-D"})"}}, {});
  RegisterMspOauth2Helper helper(options_);
  helper.Prepare();
  try {
    helper.RegisterNow(CloudNet::kAgentTarget, "t");
    // Reached only if RegisterNow returns normally, which would otherwise let the case pass
    // without a check.
    ADD_FAILURE() << "the run must end";
  } catch (const OAuth2Error& error) {
    // The text names the server's base address, not the device endpoint that gave the 400.
    EXPECT_STREQ(error.Descr(),
                 "Failed to connect to machine 'https://127.0.0.1/bc'. HTTP status code: 400.");
    EXPECT_EQ(error.HttpStatus(), 400);
  }
  EXPECT_EQ(log_.Text().find("SENTINEL"), std::string::npos) << log_.Text();
  // The body's heading is logged, so the missing SENTINEL above comes from hiding the value and
  // not from leaving out the reply.
  EXPECT_NE(log_.Text().find(":Reply code: 400\nBody:\n"), std::string::npos);
}

// The refusal comes before any network traffic, which is why no routes are set and the server must
// have seen no request.
TEST_F(DeviceFlowStrategyChild, UnattendedItIsAnInternalError) {
  op_.SetInteractive(false);
  RegisterMspOauth2Helper helper(options_);
  helper.Prepare();
  const std::string raised = test_support::RaisedMessage<InternalError>(
      [&] { helper.RegisterNow(CloudNet::kAgentTarget, "t"); });
  EXPECT_NE(raised.find(": OAuth2 device flow is not supported during unattended installation"),
            std::string::npos)
      << raised;
  EXPECT_TRUE(cloud_->Requests().empty());
}

TEST_F(DeviceFlowStrategyChild, TheBrowserIsStartedOnlyOnAnHttpsPageWithADisplay) {
  // Unset so that a value inherited from the environment can't influence how the browser is
  // started.
  test_support::ScopedEnv sudo("SUDO_USER", std::nullopt);
  struct Case {
    const char* display;  // null: unset
    const char* complete;
    bool xdgOpen;
    const char* notice;  // "" when the browser starts
  };
  const char* kFailed =
      "Failed to launch the web browser.\n\nPlease confirm the registration manually by using "
      "the registration information.";
  // The first three cases each break one condition: no display, no xdg-open, a page that is not
  // https. The last meets them all and is the only one without a notice.
  for (const Case c :
       {Case{nullptr, "https://127.0.0.1/device?c=1", true,
             "Failed to launch the web browser. No display available.\n\nPlease confirm the "
             "registration manually by using the registration information."},
        Case{":0", "https://127.0.0.1/device?c=1", false, kFailed},
        Case{":0", "file:///etc/shadow", true, kFailed},
        Case{":0", "https://127.0.0.1/device?c=1", true, ""}}) {
    SCOPED_TRACE(c.complete);
    // Each case gets its own operator, so notices and unused answers of the previous case don't
    // count here.
    CloudNet::Round round;
    test_support::ScriptedOperator& op = round.op;
    test_support::ScopedEnv display(
        "DISPLAY", c.display != nullptr ? std::optional<std::string>(c.display) : std::nullopt);
    // Leftovers of the previous case must go: an old program would make the missing-browser case
    // succeed, and an old argument file would look like a new start.
    std::filesystem::remove("/usr/sbin/xdg-open");
    std::filesystem::remove("/mvtest/xdg-open.args");
    if (c.xdgOpen) {
      // A replacement for the browser starter that writes each argument on its own line.
      test_support::WriteFileText("/usr/sbin/xdg-open",
                                  "#!/bin/bash\nprintf '%s\\n' \"$@\" >/mvtest/xdg-open.args\n");
      std::filesystem::permissions("/usr/sbin/xdg-open", std::filesystem::perms(0755));
    }
    test_support::PollTimerRecorder timer;
    Serve({{200, DeviceReply("dc", "CODE", 600, 5, c.complete)}},
          {{"dc", {Pending(), Token("at")}}});
    // Two answers for the same prompt, used in order: the button that tries to open the browser
    // first, then the wake that lets the poll's result through.
    op.AnswerContaining(kMainText, "Register the machine");
    op.AnswerContaining(kMainText, test_support::ScriptedOperator::kWake);
    op.AnswerContaining("Attempting to start the web browser", "OK");
    // Registration succeeds in all four cases: a browser that can't be started costs a notice, not
    // the registration.
    EXPECT_TRUE(RegisterByDeviceFlow());
    const std::vector<Setup::Notice> notices = op.Notices();
    if (*c.notice != '\0') {
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0].text, c.notice);
      EXPECT_EQ(notices[0].button, "OK");
    } else {
      EXPECT_TRUE(notices.empty());
      // The browser's script may still be running when the registration returns, so its file is
      // awaited for up to 100 × 50 ms = 5 s.
      for (int i = 0; i < 100 && !std::filesystem::exists("/mvtest/xdg-open.args"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      // One line means one argument: the complete URI reached the program whole.
      EXPECT_EQ(test_support::ReadFileText("/mvtest/xdg-open.args"),
                std::string(c.complete) + "\n");
    }
    // Checked where the program was installed but a notice appeared, which shows that it was held
    // back and did not merely fail.
    if (c.xdgOpen && *c.notice != '\0') {
      EXPECT_FALSE(std::filesystem::exists("/mvtest/xdg-open.args"));
    }
  }
}

class DeviceFlowStrategyNet : public CloudNet::ChildCase {};

// Uses RunStrategyNet, not the plain RunNet of the client tests, to start the child.
TEST_P(DeviceFlowStrategyNet, PassesInTheSandbox) {
  CloudNet::RunStrategyNet(std::string("DeviceFlowStrategyChild.") + GetParam());
}

// The list must be kept in step with the child cases above; one left out is skipped in a direct
// run and has no parent to start it.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceFlowStrategyNet,
                         ::testing::Values("AnApprovedCodeRegistersWithItsTokenAndUserCode",
                                           "CancelDuringAWaitReturnsAtOnce",
                                           "AnExpiredCodeIsRenewed", "ARefusedPollRegistersNothing",
                                           "ARefusedAuthorizationEndsTheRunWithItsStatus",
                                           "UnattendedItIsAnInternalError",
                                           "TheBrowserIsStartedOnlyOnAnHttpsPageWithADisplay"),
                         CloudNet::ChildName);

}  // namespace
