// The enhanced-security step without the screen: one line in the trace log and no dialog;
// a service that cannot be asked is a warning and ends the step with true. The explanation
// the dialog shows is joined from the catalogue texts.
#include "setup/summary/password_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/error/error.h"
#include "registration/standin/enhanced_security_testing.h"
#include "support/captured_log.h"

namespace {

constexpr const char* kSource = "password_dialog_test";

struct Service {
  bool enabled = false;
  bool fails = false;
  int validations = 0;
};

class FakeApi final : public EnhancedSecurity::EnhancedSecurityApi {
 public:
  explicit FakeApi(Service& service) : service_(service) {}
  bool IsEnhancedSecurityEnabled() override {
    if (service_.fails) throw Common::Error(0x123, u"no service", MV_SITE("Enabled"));
    return service_.enabled;
  }
  bool ValidatePassword(const Common::String&) override {
    ++service_.validations;
    return true;
  }
  void SetPassword(const Common::String&) override {}

 private:
  Service& service_;
};

class PasswordStep : public ::testing::Test {
 protected:
  void SetUp() override {
    EnhancedSecurity::SetApiFactoryForTesting(
        [this] { return std::make_unique<FakeApi>(service_); });
  }
  void TearDown() override { EnhancedSecurity::SetApiFactoryForTesting(nullptr); }

  Service service_;
  test_support::CapturedLog log_;
};

TEST_F(PasswordStep, OffOrScreenOffAsksNothing) {
  EXPECT_TRUE(AskEnhancedSecurityPassword());
  EXPECT_NE(log_.Text().find("Enhanced security is enabled:0"), std::string::npos);
  service_.enabled = true;
  EXPECT_TRUE(AskEnhancedSecurityPassword());
  EXPECT_NE(log_.Text().find("Enhanced security is enabled:1"), std::string::npos);
  EXPECT_EQ(service_.validations, 0);
}

TEST_F(PasswordStep, AFailingServiceIsAWarning) {
  service_.fails = true;
  EXPECT_TRUE(AskEnhancedSecurityPassword());
  EXPECT_NE(log_.Text().find("Failed to request enhanced security password:\n"), std::string::npos);
  EXPECT_EQ(log_.Text().find("Enhanced security is enabled"), std::string::npos);
}

TEST_F(PasswordStep, TheStandInServiceCannotBeAsked) {
  EnhancedSecurity::SetApiFactoryForTesting(nullptr);
  EXPECT_TRUE(AskEnhancedSecurityPassword());
  EXPECT_NE(log_.Text().find("Failed to request enhanced security password:\n"), std::string::npos);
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
