/*
 * Answers questions about components from three sources: the packages in the main transaction, the
 * comparison with the installed product, and traits of the machine. The functions keep no state
 * between calls. IsAgentFeatureDetected is the only one that combines the upgrade test with the
 * plug-in table; Feature::IsDetected merely forwards to it.
 */
#include "run/support/components.h"

#include <unistd.h>

#include "core/linux/system_paths.h"
#include "run/detect/system_detect.h"
#include "run/detect/virtuozzo.h"

namespace {

// access follows links, so a link whose target is gone counts as absent.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The plug-ins whose presence is judged by the machine: a version change keeps what was
// installed; else the machine's trait, else the plug-in's registration file (below the
// machine's /usr/lib).
struct DetectedPlugin {
  const char* feature;
  bool (*machineHasIt)();
  const char* regFile;
};

// Each regFile is appended directly to the library directory and therefore starts with a slash.
// The machine tests are functions, so they run only when their row is asked for.
const DetectedPlugin kDetectedPlugins[] = {
    {"PcsPlugin", [] { return IsVirtuozzoSystem() && !IsVirtuozzoSdkUnsupported(); },
     "/Tolvane/PcsPlugin.reg"},
    {"OraclePlugin",
     [] { return Exists(Common::GetSystemPath(Common::SystemPath::kEtcDir) + "/oratab"); },
     "/Tolvane/OraclePlugin.reg"},
    {"ProxmoxPlugin", [] { return TestDefConfigFlag(LV_PROXMOX_VIRTUAL_ENVIRONMENT); },
     "/Tolvane/ProxmoxPluginFeature.reg"},
};

}  // namespace

bool IsNewComponentInTransaction(const InstallerView& installer, const std::string& package) {
  // A package that replaces an installed one still counts as new when IsFeatureUpgradable refuses
  // it, for example after a change of edition that is not upgradable in place.
  return installer.MainTransaction().HasPackage(package) &&
         !installer.Upgrade().IsFeatureUpgradable(package);
}

bool NeedsRegistrationUpdate(const InstallerView& installer, const std::string& package) {
  if (installer.Upgrade().IsFreshInstall()) return false;
  return installer.MainTransaction().HasPackage(package);
}

bool HasStorageNodeComponent(const TransactionView& transaction) {
  return transaction.HasPackage("DepotServer");
}

bool NeedsProxmoxNotice(const TransactionView& transaction) {
  return transaction.HasPackage("ProxmoxPlugin") &&
         !TestDefConfigFlag(LV_PROXMOX_VIRTUAL_ENVIRONMENT);
}

bool NeedsPcsNotice(const TransactionView& transaction) {
  return transaction.HasPackage("PcsPlugin") && !IsVirtuozzoSystem();
}

bool HasUnsupportedPcsSdk(const TransactionView& transaction) {
  return transaction.HasPackage("PcsPlugin") && IsVirtuozzoSdkUnsupported();
}

bool IsAgentFeatureDetected(const std::string& feature, const UpgradeView& upgrade) {
  // This test goes first: a feature it refuses stays undetected whatever the machine has.
  if (!upgrade.CheckFeature(feature)) return false;
  for (const DetectedPlugin& plugin : kDetectedPlugins) {
    if (feature != plugin.feature) continue;
    // The order saves work: a version change settles the answer before the machine or its files
    // are examined.
    return upgrade.IsVersionChange() || plugin.machineHasIt() ||
           Exists(Common::GetSystemPath(Common::SystemPath::kLibDir) + plugin.regFile);
  }
  return true;
}

bool Feature::IsDetected(const std::string& featureName, const UpgradeView& upgrade) {
  return IsAgentFeatureDetected(featureName, upgrade);
}

bool ShouldAskEnhancedSecurityPassword(const InstallerView& installer) {
  if (TestDefConfigFlag(LV_NO_OSTREL) || installer.IsUninstallMode()) return false;
  // Holds for a fresh installation and also for a rerun of the version already installed.
  return !installer.Upgrade().IsVersionChange();
}
