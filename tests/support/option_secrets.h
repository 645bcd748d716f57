// The secrets a registration test hands the strategies (passwords and tokens of the
// strategy's options, the password of the operator's proxy of the run), for the secret
// check of a test that registers: whatever the test set, none of them may reach the trace
// log. Header only: it reads the records of mv_registration and mv_http, which the
// including test links.
//
//   EXPECT_TRUE(test_support::HoldsNoSecret(log_.Text(), test_support::OptionSecrets(options_)));
#pragma once

#include <string>
#include <vector>

#include "http/proxy/http_proxy_store.h"
#include "registration/strategy/registration_options.h"

namespace test_support {

inline std::vector<std::string> OptionSecrets(const Registration::RegistrationOptions& options) {
  std::vector<std::string> secrets;
  for (const Registration::OptionText* secret :
       {&options.password, &options.token, &options.tmsPassword, &options.enrollmentToken}) {
    if (secret->has_value() && !secret->value().empty()) secrets.push_back(**secret);
  }
  const HttpProxySettings* proxy = Http::GetCachedUserProxySettings();
  if (proxy != nullptr && !proxy->password.empty()) secrets.push_back(proxy->password);
  return secrets;
}

}  // namespace test_support
