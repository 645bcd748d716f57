/*
 * Ends each request for a registration strategy with a fatal error naming the method the options
 * select, and answers updates and unregistrations with false without running a tool.
 */
#include "registration/standin/registration_standin.h"

#include "setup_base/errors/installer_error.h"
#include "setup_base/options/setup_options.h"

namespace {

// The strategy the options choose, as CreateRegisterHelper picks it.
const char* ChosenStrategy() {
  // The order settles combinations: an enrollment token wins over a token.
  const SetupOptions& options = Options();
  if (options.enrollmentToken) return "enrollment token";
  if (options.token) return "token";
  if (options.login || options.registerWithCredentials) return "login and password";
  return "device authorization";
}

}  // namespace

std::shared_ptr<RegisterHelper> CreateRegisterHelper() {
  RaiseFatalError("This setup step is not available yet: registration by %s", ChosenStrategy());
}

bool UpdateComponentRegistration(const std::string&) { return false; }

bool UnregisterComponent(const std::string&) { return false; }
