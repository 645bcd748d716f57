// The strategy of a run, from the options: an enrollment token before a token, the device
// flow only when it is allowed and a cloud address is given, else login and password.
#include "registration/strategy/credentials_helper.h"
#include "registration/strategy/device_flow.h"
#include "registration/strategy/enrollment_helper.h"
#include "registration/strategy/token_helper.h"

std::shared_ptr<RegisterHelper> CreateRegisterHelper(
    const Registration::RegistrationOptions& options) {
  if (options.enrollmentToken) {
    return std::make_shared<RegisterWithEnrollmentTokenHelper>(options);
  }
  if (options.token) return std::make_shared<RegisterMspWithTokenHelper>(options);
  if (options.oauth2Allowed && options.zorat) {
    return std::make_shared<RegisterMspOauth2Helper>(options);
  }
  return std::make_shared<RegisterOnZoratHelper>(options);
}
