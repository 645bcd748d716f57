// Test-only: a back end of the test's own asked before the registry, so that a test can give
// a setting that no registry key can hold (the registry mounts only Software and Policies
// below HKEY_LOCAL_MACHINE). The definitions are in the configuration library's test hooks,
// which the program does not link.
//
//   Settings::AddAccessorForTesting(accessor);    // after Settings::Initialize
//   Settings::RemoveAccessorForTesting(accessor.get());
#pragma once

#include <memory>

#include "config/settings/registry_accessor.h"

namespace Settings {

bool AddAccessorForTesting(std::shared_ptr<ConstAccessor> accessor);
void RemoveAccessorForTesting(const ConstAccessor* accessor);

}  // namespace Settings
