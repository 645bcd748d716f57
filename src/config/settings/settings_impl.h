// Inside the settings interface: a back end put before the others, and taken out again. Only
// the test hooks of settings_testing.h use them.
#pragma once

#include <memory>

#include "config/settings/registry_accessor.h"

namespace Settings {

// Asked before every other back end while the settings are initialised; false when they
// are not.
bool InsertFirstAccessor(std::shared_ptr<ConstAccessor> accessor);
void RemoveAccessor(const ConstAccessor* accessor);

}  // namespace Settings
