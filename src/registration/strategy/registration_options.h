// What the registration strategies take of the program's options, as a value the program
// makes when it makes the strategy: the strategies never read the command line or the
// options file themselves. A text is absent when its option was not given. The passwords
// and tokens are secrets: nothing that logs or shows the record may print them.
//
//   Registration::RegistrationOptions options;
//   options.zorat = "https://cloud.example";
//   options.token = "t";
//   std::shared_ptr<RegisterHelper> helper = CreateRegisterHelper(options);
#pragma once

#include <optional>
#include <string>

namespace Registration {

using OptionText = std::optional<std::string>;

struct RegistrationOptions {
  OptionText zorat;  // the cloud service's address
  OptionText login;
  OptionText password;
  OptionText token;
  OptionText tenant;
  OptionText enrollmentToken;
  // The option checks' decision whether the device authorization may be offered.
  bool oauth2Allowed = true;
  // The DMS role's server and account (--tms-address, --tms-login, --tms-password).
  OptionText tmsAddress;
  OptionText tmsLogin;
  OptionText tmsPassword;
  OptionText regTransport;
  OptionText regTransportPinnedPublicKey;
};

}  // namespace Registration
