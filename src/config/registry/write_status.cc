/*
 * Holds the first failure under a mutex until it is taken, so later ones cannot replace it.
 */
#include "config/registry/write_status.h"

#include "config/registry/reg_errors.h"
#include "core/diag/safe_assert.h"

namespace Common::Registry {

void WriteBackStatus::Record(const Common::Error& error) {
  if (!error) return;
  if (!callerReads_) MV_SAFE_ASSERT_AT("registry file written back", kRegEngineSource);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!first_) first_ = error;
}

Common::Error WriteBackStatus::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  Common::Error e = std::move(first_);
  // Moving from an error need not clear it; without this a later failure could be dropped.
  first_ = Common::Error();
  return e;
}

}  // namespace Common::Registry
