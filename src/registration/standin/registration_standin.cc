#include "registration/standin/registration_standin.h"

#include "core/base/run_value.h"
#include "core/error/error.h"
#include "registration/standin/enhanced_security_impl.h"
#include "setup_base/errors/installer_error.h"
#include "setup_base/options/setup_options.h"

namespace {

constexpr const char* kSource = "registration/standin/registration_standin";

// The strategy the options choose, as CreateRegisterHelper picks it.
const char* ChosenStrategy() {
  const SetupOptions& options = Options();
  if (options.enrollmentToken) return "enrollment token";
  if (options.token) return "token";
  if (options.login || options.registerWithCredentials) return "login and password";
  return "device authorization";
}

const Common::RunValue kFactory([] { EnhancedSecurity::ApiFactorySlot() = nullptr; });

// The agent core that would carry the requests is not there.
class UnreachableApi final : public EnhancedSecurity::EnhancedSecurityApi {
 public:
  bool IsEnhancedSecurityEnabled() override { Fail("IsEnhancedSecurityEnabled"); }
  bool ValidatePassword(const Common::String&) override { Fail("ValidatePassword"); }
  void SetPassword(const Common::String&) override { Fail("SetPassword"); }

 private:
  [[noreturn]] static void Fail(const char* function) {
    throw Common::Error(0x2E40005, u"The enhanced-security service is not available.",
                        MV_SITE(function));
  }
};

}  // namespace

std::shared_ptr<RegisterHelper> CreateRegisterHelper() {
  RaiseFatalError("This setup step is not available yet: registration by %s", ChosenStrategy());
}

bool UpdateComponentRegistration(const std::string&) { return false; }

bool UnregisterComponent(const std::string&) { return false; }

namespace EnhancedSecurity {

ApiFactory& ApiFactorySlot() {
  static ApiFactory factory;
  return factory;
}

std::unique_ptr<EnhancedSecurityApi> CreateEnhancedSecurityApi() {
  if (ApiFactorySlot()) return ApiFactorySlot()();
  return std::make_unique<UnreachableApi>();
}

}  // namespace EnhancedSecurity
