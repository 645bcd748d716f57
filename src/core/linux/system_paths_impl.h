// Inside the table of system paths: the entry itself, which the test hooks of
// system_paths_override.h change.
#pragma once

#include <string>

#include "core/linux/system_paths.h"

namespace Common {

std::string& SystemPathEntry(SystemPath which);

}  // namespace Common
