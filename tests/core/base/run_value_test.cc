// The run's values: each registered reset runs on ResetRunValues, in the order of
// registration; test support's one reset runs them and points the registry where tests
// cannot write.
#include "core/base/run_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/linux/system_paths.h"
#include "core/linux/system_paths_override.h"
#include "support/run_reset.h"

namespace {

std::string g_order;
int g_first = 1;
int g_second = 1;
const Common::RunValue kFirst([] {
  g_first = 0;
  g_order += "first ";
});
const Common::RunValue kSecond([] {
  g_second = 0;
  g_order += "second ";
});

TEST(RunValues, EveryResetRunsInTheOrderOfRegistration) {
  g_first = g_second = 1;
  g_order.clear();
  Common::ResetRunValues();
  EXPECT_EQ(g_first, 0);
  EXPECT_EQ(g_second, 0);
  EXPECT_EQ(g_order, "first second ");
}

TEST(RunValues, TheTestsResetPutsThePathsBackAndKeepsTheRegistryOutOfReach) {
  Common::OverrideSystemPath(Common::SystemPath::kTraceLog, "/tmp/elsewhere.log");
  g_first = 1;
  test_support::ResetRun();
  EXPECT_EQ(Common::GetSystemPath(Common::SystemPath::kTraceLog), "/var/log/deepmirror-setup.log");
  EXPECT_EQ(g_first, 0);
  if (std::getenv("MV_TEST_IN_SANDBOX") == nullptr) {
    EXPECT_EQ(Common::GetSystemPath(Common::SystemPath::kRegistryMachineDir),
              "/proc/no-registry-in-tests/machine");
  }
}

}  // namespace
