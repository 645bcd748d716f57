// Test-only access to the table of system paths: a test points an entry at a fixture
// (test support wraps this in a scoped object); the run's reset puts every entry back.
// The definition is in the core's test hooks, which the program does not link.
//
//   Common::OverrideSystemPath(Common::SystemPath::kFipsEnabled, dir + "/fips_enabled");
#pragma once

#include <string>

#include "core/linux/system_paths.h"

namespace Common {

void OverrideSystemPath(SystemPath which, std::string path);

}  // namespace Common
