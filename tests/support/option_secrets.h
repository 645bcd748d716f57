// The secrets the run's options hold (passwords and tokens given on the command line or in
// the options file), for the secret check of a test that registers: whatever the test set,
// none of them may reach the trace log. Header only: it reads the options of
// mv_run, which the including test links.
//
//   EXPECT_TRUE(test_support::HoldsNoSecret(log_.Text(), test_support::OptionSecrets()));
#pragma once

#include <string>
#include <vector>

#include "run/options/setup_options.h"

namespace test_support {

inline std::vector<std::string> OptionSecrets() {
  const SetupOptions& options = Options();
  std::vector<std::string> secrets;
  for (const TextOption* secret : {&options.password, &options.token, &options.tmsPassword,
                                   &options.enrollmentToken, &options.httpProxyPassword}) {
    if (secret->has_value() && !secret->value().empty()) secrets.push_back(**secret);
  }
  return secrets;
}

}  // namespace test_support
