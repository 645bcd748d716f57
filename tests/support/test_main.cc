// The main function of every test binary. Before the tests run, the registry's places
// point where nothing can be created (below /proc), so that a test that forgets its
// private registry root fails instead of writing /etc/Tolvane or a home directory. A test
// binary run inside the overlay sandbox (RunInSandbox marks it) keeps the real places.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/linux/system_paths_override.h"

int main(int argc, char** argv) {
  if (std::getenv("MV_TEST_IN_SANDBOX") == nullptr) {
    Common::OverrideSystemPath(Common::SystemPath::kRegistryMachineDir,
                               "/proc/no-registry-in-tests/machine");
    Common::OverrideSystemPath(Common::SystemPath::kRegistryUserDir,
                               "/proc/no-registry-in-tests/user");
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
