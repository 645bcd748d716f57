// The install driver's decisions about the upgrade tool and the registrations: the
// workflows of the components in the transaction, the previous version it is told, and the
// after-start runs that --skip-svc-start leaves in the queue instead of running them.
#include "setup/install/install_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/options/setup_options.h"
#include "support/captured_log.h"
#include "support/fake_road_installer.h"
#include "support/fake_upgrade_tool.h"
#include "support/has_text.h"
#include "support/run_reset.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

using test_support::Has;

// Both tests drive CallUpgradeTool against a fake tool and compare three traces of it: the runs
// the tool recorded under dir_, the queue of delayed commands, and the trace log. The path in
// tool_ starts each expected command line, since the log and the queue hold the whole command and
// not only its arguments.
class UpgradeToolCalls : public ::testing::Test {
 protected:
  // The tool records its arguments, one run a line, and reports a completed run.
  void SetUp() override { tool_ = test_support::InstallFakeUpgradeTool(dir_.path()); }
  std::string Runs() { return test_support::ReadFileText(dir_.File("upgrade_runs")); }

  // Members are built in this order and destroyed in reverse, so the fresh run is in place before
  // the others and outlives them.
  test_support::FreshRun run_;
  test_support::ScopedRegistryRoot registry_;
  test_support::TempDir dir_;
  std::string tool_;
  test_support::FakeRoadInstaller installer_;
  test_support::CapturedLog log_;
};

TEST_F(UpgradeToolCalls, RunTheWorkflowsOfTheComponentsWithThePreviousVersion) {
  installer_.transaction.packages = {"KeepAndMendAgent", "DepotServer"};
  // A known installed version becomes --previous-version in every run. The next test leaves it
  // unset, and there the argument is missing altogether instead of being empty.
  installer_.installedVersion = "26.10.40000";
  DelayedUpgradeCommands queue;
  testing::internal::CaptureStdout();
  CallUpgradeTool(installer_, false, queue);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(queue.empty());
  // The runs follow the order of the packages: KeepAndMendAgent gives the workflow qovra, then
  // DepotServer gives tsn.
  EXPECT_EQ(Runs(),
            "--workflow=qovra --previous-version=26.10.40000\n"
            "--workflow=tsn --previous-version=26.10.40000\n");
  EXPECT_TRUE(Has(log_.Text(), "Run UpgradeTool: <<" + tool_ +
                                   " --workflow=qovra --previous-version=26.10.40000>>"))
      << log_.Text();
}

TEST_F(UpgradeToolCalls, SkippedServicesQueueTheAfterStartRunsOnly) {
  installer_.transaction.packages = {"KeepAndMendAgent"};
  Options().skipSvcStart = 1;
  DelayedUpgradeCommands queue;
  testing::internal::CaptureStdout();
  CallUpgradeTool(installer_, false, queue);
  // The second argument selects the after-start stage. Both stages share one queue, so the check
  // below also shows that the first call added nothing to it.
  CallUpgradeTool(installer_, true, queue);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Runs(), "--workflow=qovra\n") << "the default stage still runs";
  EXPECT_EQ(queue, (Lines{tool_ + " --workflow=qovra --stage=after-start"}));
  EXPECT_TRUE(Has(log_.Text(),
                  "Delay UpgradeTool: <<" + tool_ + " --workflow=qovra --stage=after-start>>"));
}

TEST(RegistrationTargets, AreTheAgentAndTheStorageNode) {
  const std::vector<RegistrationTarget> targets = CollectRegistrationTargets();
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].componentKey, "qovra");
  EXPECT_EQ(targets[0].featureName, "KeepAndMendAgent");
  // Each target has a single bit of its own, 0x800 here and 0x8000 for the storage node, so the
  // two can be combined in one status value without overlap.
  EXPECT_EQ(targets[0].statusBit, 0x800u);
  EXPECT_EQ(targets[0].progressText,
            "Registering the agent on the management server. This may take several minutes.");
  EXPECT_EQ(targets[1].componentKey, "tsn");
  EXPECT_EQ(targets[1].featureName, "DepotServer");
  EXPECT_EQ(targets[1].statusBit, 0x8000u);
}

}  // namespace
