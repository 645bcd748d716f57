/*
 * Passes a test's back end straight on to the hooks of settings_impl.h, which do the inserting and
 * removing.
 */
#include "config/settings/settings_testing.h"

#include <utility>

#include "config/settings/settings_impl.h"

namespace Settings {

bool AddAccessorForTesting(std::shared_ptr<ConstAccessor> accessor) {
  return InsertFirstAccessor(std::move(accessor));
}

void RemoveAccessorForTesting(const ConstAccessor* accessor) { RemoveAccessor(accessor); }

}  // namespace Settings
