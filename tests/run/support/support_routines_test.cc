// Support routines: the component decisions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "run/detect/system_detect.h"
#include "run/detect/system_detect_override.h"
#include "run/options/setup_options.h"
#include "run/support/components.h"
#include "run/support/install_fakes.h"
#include "support/captured_log.h"
#include "support/run_reset.h"

namespace {

using run_test::FakeInstaller;
using test_support::CapturedLog;

// A fresh run, whatever options, flags and program identity a test leaves.
class SupportRoutines : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so this member is built before each body
  // and destroyed after it.
  test_support::FreshRun run_;
};

// One decision and the state it is taken in. The cases fill the fields by position, so the three
// neighbouring bools must keep their order: two of them swapped would still compile and test
// another state.
struct DecisionCase {
  const char* name;
  std::set<std::string> packages;
  std::uint32_t flags;
  bool fresh;
  bool versionChange;
  bool uninstall;
  // Takes the whole installer so that one signature fits routines that need only its transaction
  // or its upgrade view.
  std::function<bool(const FakeInstaller&)> decide;
  bool expected;
};

class Decisions : public SupportRoutines, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(Decisions, FollowTheTransactionTheProductAndTheDistribution) {
  const DecisionCase& c = GetParam();
  // The distribution is not part of the installer fake: routines such as NeedsProxmoxNotice
  // receive only the transaction, so the flags have to be in place before the decision runs.
  SetDefConfigFlagsForTesting(c.flags);
  FakeInstaller installer;
  installer.transaction.packages = c.packages;
  installer.upgrade.fresh = c.fresh;
  installer.upgrade.versionChange = c.versionChange;
  // The same for every case. The agent is upgradable and DepotServer is not, which is why NewAgent
  // and NewNode give opposite answers for the same packages.
  installer.upgrade.upgradable = {"KeepAndMendAgent"};
  installer.upgrade.failingCheck = {"MySQLPlugin"};
  installer.uninstall = c.uninstall;
  EXPECT_EQ(c.decide(installer), c.expected);
}

// New means that the package is in the transaction and is not an upgrade of an installed one. With
// kAll on a version change the agent gives false and DepotServer true; with no packages
// DepotServer gives false too.
bool NewAgent(const FakeInstaller& i) { return IsNewComponentInTransaction(i, "KeepAndMendAgent"); }
bool NewNode(const FakeInstaller& i) { return IsNewComponentInTransaction(i, "DepotServer"); }
// Needs both an earlier installation and the package: kAll gives false on a fresh install and true
// on a version change, and an empty transaction gives false even then.
bool UpdateAgent(const FakeInstaller& i) { return NeedsRegistrationUpdate(i, "KeepAndMendAgent"); }
bool StorageNode(const FakeInstaller& i) { return HasStorageNodeComponent(i.transaction); }
bool Proxmox(const FakeInstaller& i) { return NeedsProxmoxNotice(i.transaction); }
bool Pcs(const FakeInstaller& i) { return NeedsPcsNotice(i.transaction); }
bool PcsSdk(const FakeInstaller& i) { return HasUnsupportedPcsSdk(i.transaction); }
// Expected true on a fresh install and on the same version again, where fresh and versionChange
// are both false. A version change, LV_NO_OSTREL or uninstall mode each turns it to false, the
// last even with fresh set.
bool AskPassword(const FakeInstaller& i) { return ShouldAskEnhancedSecurityPassword(i); }
// Makes a decision for the named feature. The lambda keeps only the pointer and runs long after
// this call returns, so the name must be a string literal or live as long as the tests do.
std::function<bool(const FakeInstaller&)> Detected(const char* feature) {
  return [feature](const FakeInstaller& i) { return Feature::IsDetected(feature, i.upgrade); };
}

// Holds every package the cases ask about, so where a case with kAll expects false, the cause is
// the mode, the product or the distribution and not an absent package.
const std::set<std::string> kAll = {"KeepAndMendAgent", "DepotServer", "ProxmoxPlugin",
                                    "PcsPlugin"};

// The name of each case becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores. The Detected cases leave the packages empty because that check sees only
// the feature name and the upgrade view; MySQLPlugin fails there because the test body lists it in
// failingCheck.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decisions,
    ::testing::Values(
        DecisionCase{"UpgradableAgentIsNotNew", kAll, 0, false, true, false, NewAgent, false},
        DecisionCase{"NodeNotInstalledBeforeIsNew", kAll, 0, false, true, false, NewNode, true},
        DecisionCase{
            "ComponentOutsideTheTransactionIsNotNew", {}, 0, true, false, false, NewNode, false},
        DecisionCase{"FreshInstallUpdatesNoRegistration", kAll, 0, true, false, false, UpdateAgent,
                     false},
        DecisionCase{"UpgradeUpdatesTheRegistration", kAll, 0, false, true, false, UpdateAgent,
                     true},
        DecisionCase{"UpgradeWithoutTheComponent", {}, 0, false, true, false, UpdateAgent, false},
        DecisionCase{"StorageNode", kAll, 0, true, false, false, StorageNode, true},
        DecisionCase{
            "NoStorageNode", {"KeepAndMendAgent"}, 0, true, false, false, StorageNode, false},
        DecisionCase{"ProxmoxNoticeOffProxmox", kAll, 0, true, false, false, Proxmox, true},
        DecisionCase{"NoProxmoxNoticeOnProxmox", kAll, LV_PROXMOX_VIRTUAL_ENVIRONMENT, true, false,
                     false, Proxmox, false},
        DecisionCase{"PcsNoticeOffVirtuozzo", kAll, 0, true, false, false, Pcs, true},
        DecisionCase{"NoPcsNoticeOnVirtuozzo", kAll, LV_VIRTUOZZO, true, false, false, Pcs, false},
        DecisionCase{"NoPcsNoticeOnVirtuozzoLinux", kAll, LV_VIRTUOZZO_LINUX, true, false, false,
                     Pcs, false},
        DecisionCase{"NoPcsNoticeWithoutThePlugin", {}, 0, true, false, false, Pcs, false},
        DecisionCase{"KnownSdkIsSupported", kAll, LV_VIRTUOZZO, true, false, false, PcsSdk, false},
        DecisionCase{"PasswordOnAFreshInstall", {}, 0, true, false, false, AskPassword, true},
        DecisionCase{
            "PasswordOnTheSameVersionAgain", {}, 0, false, false, false, AskPassword, true},
        DecisionCase{"NoPasswordOnAVersionChange", {}, 0, false, true, false, AskPassword, false},
        DecisionCase{
            "NoPasswordWithoutOstrel", {}, LV_NO_OSTREL, true, false, false, AskPassword, false},
        DecisionCase{"NoPasswordWhenUninstalling", {}, 0, true, false, true, AskPassword, false},
        DecisionCase{"FailedFeatureCheckIsNotDetected",
                     {},
                     0,
                     true,
                     false,
                     false,
                     Detected("MySQLPlugin"),
                     false},
        DecisionCase{"OtherFeaturesAreDetected",
                     {},
                     0,
                     true,
                     false,
                     false,
                     Detected("KeepAndMendAgent"),
                     true},
        DecisionCase{"PluginsStayOnAVersionChange",
                     {},
                     0,
                     false,
                     true,
                     false,
                     Detected("OraclePlugin"),
                     true},
        DecisionCase{"ProxmoxPluginOnProxmox",
                     {},
                     LV_PROXMOX_VIRTUAL_ENVIRONMENT,
                     true,
                     false,
                     false,
                     Detected("ProxmoxPlugin"),
                     true},
        DecisionCase{"PcsPluginOnVirtuozzo",
                     {},
                     LV_VIRTUOZZO_LINUX,
                     true,
                     false,
                     false,
                     Detected("PcsPlugin"),
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
