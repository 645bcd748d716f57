// The enhanced-security step without the screen, against a fake agent core: one line in the
// trace log and no dialog; a service that cannot be asked is a warning and ends the step
// with true. The explanation the dialog shows is joined from the catalogue texts.
#include "setup/summary/password_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/error/error.h"
#include "support/agent_home.h"
#include "support/captured_log.h"
#include "support/fake_agent_core.h"
#include "support/osk_settings.h"
#include "support/scoped_settings.h"

namespace {

constexpr const char* kSettings = "/api/qovra/tenant_settings/enhanced_security";

class PasswordStep : public ::testing::Test {
 protected:
  void SetUp() override {
    core_.Respond("GET", kSettings, [this](const test_support::FakeAgentRequest&) {
      return test_support::FakeAgentAnswer{
          200, enabled_ ? R"({"enabled": true})" : R"({"enabled": false})"};
    });
  }

  bool enabled_ = false;
  test_support::FakeAgentCore core_;
  test_support::CapturedLog log_;
};

TEST_F(PasswordStep, OffOrScreenOffAsksNothing) {
  EXPECT_TRUE(AskEnhancedSecurityPassword());
  EXPECT_NE(log_.Text().find("Enhanced security is enabled:0"), std::string::npos);
  enabled_ = true;
  EXPECT_TRUE(AskEnhancedSecurityPassword());
  EXPECT_NE(log_.Text().find("Enhanced security is enabled:1"), std::string::npos);
  ASSERT_EQ(core_.requests.size(), 2u);
  EXPECT_EQ(core_.requests[1].path, kSettings);
}

TEST_F(PasswordStep, AFailingServiceIsAWarning) {
  core_.requestFails = Common::Error(0x2D20004, u"no service", MV_ERROR_SITE("Enabled"));
  EXPECT_TRUE(AskEnhancedSecurityPassword());
  EXPECT_NE(log_.Text().find("Failed to request enhanced security password:\n"), std::string::npos);
  EXPECT_EQ(log_.Text().find("Enhanced security is enabled"), std::string::npos);
}

TEST(PasswordStepWithoutService, AnAgentCoreThatCannotBeReachedIsAWarning) {
  const test_support::ScopedOskSettings osk;
  const test_support::ScopedSettings settings;
  // An agent-core home without a service: the step's front tries for its budget of
  // 5 x 2 s, then gives up.
  const test_support::AgentHome home;
  test_support::CapturedLog log;
  EXPECT_TRUE(AskEnhancedSecurityPassword());
  EXPECT_NE(log.Text().find("Failed to request enhanced security password:\n"), std::string::npos);
  EXPECT_NE(log.Text().find("Network disconnected."), std::string::npos) << log.Text();
}

TEST(EnhancedSecurityText, JoinsTheCatalogueTexts) {
  EXPECT_EQ(EnhancedSecurityExplanation(),
            "The agent is registered to an account in Compliance mode, which allows encrypted "
            "backups only. You must set an encryption password, otherwise backups will fail. For "
            "more information about how to set the password, see the documentation.\n\nThe "
            "password must be at least 15 characters long and must include characters from at "
            "least three of the of the following categories:\n\n- Uppercase letters (A - Z)\n- "
            "Lowercase letters (a - z)\n- Numbers (0 - 9)\n- Special characters "
            "(!@#$%^&*_-+=`|\\(){}[]:;\"'<>,.?/~)\n\nPassword:\n");
}

}  // namespace
