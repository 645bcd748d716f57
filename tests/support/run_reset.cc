#include "support/run_reset.h"

#include <cstdlib>

#include "core/base/run_value.h"
#include "core/linux/system_paths_override.h"

namespace test_support {

void ResetRun() {
  Common::ResetRunValues();
  // A test that forgets its private registry root fails instead of writing /etc/Tolvane or
  // a home directory; a binary that RunInSandbox started keeps the real places.
  if (std::getenv("MV_TEST_IN_SANDBOX") == nullptr) {
    Common::OverrideSystemPath(Common::SystemPath::kRegistryMachineDir,
                               "/proc/no-registry-in-tests/machine");
    Common::OverrideSystemPath(Common::SystemPath::kRegistryUserDir,
                               "/proc/no-registry-in-tests/user");
  }
}

}  // namespace test_support
