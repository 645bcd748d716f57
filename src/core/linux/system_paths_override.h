// Test-only access to the table of system paths: a test points an entry at a fixture and
// puts the table back afterwards (test support wraps this in a scoped object). The
// program never includes this header.
//
//   Common::OverrideSystemPath(Common::SystemPath::kFipsEnabled, dir + "/fips_enabled");
//   ...
//   Common::RestoreSystemPaths();
#pragma once

#include <string>

#include "core/linux/system_paths.h"

namespace Common {

void OverrideSystemPath(SystemPath which, std::string path);
// Every entry back to its built-in value.
void RestoreSystemPaths();

}  // namespace Common
