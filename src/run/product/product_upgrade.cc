/*
 * Compares the record of the installed product with the record of this program and derives the
 * upgrade decisions from the two. The object holds its own copies of both records and of the
 * feature set, and no method changes them, so the questions can be asked in any order.
 * IsVersionChange is the gate: without a version change nothing is incompatible and no feature is
 * upgradable. IsIncompatible then runs an ordered list of rules, and IsFeatureUpgradable and
 * IsAgentUpgradable build on its answer.
 */
#include "run/product/product_upgrade.h"

#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Features that had other names in earlier products: the new name and its former ones.
const std::map<std::string, std::vector<std::string>>& FormerFeatureNames() {
  static const std::map<std::string, std::vector<std::string>> names = {
      {"TolvaneCentralizedManagementServer", {"ControlConsole"}},
  };
  return names;
}

// The fields are compared in order, so 12.5.900 is lower than 15.0.10 although its build is
// higher. Edition and vendor take no part.
bool IsLower(const ProductInfo& a, const ProductInfo& b) {
  return std::tie(a.major, a.minor, a.build) < std::tie(b.major, b.minor, b.build);
}

// At least 12.5.12730.
bool IsAtLeast12_5_12730(const ProductInfo& info) {
  // The build counts only for 12.5 itself: 12.6.1 passes, 12.5.12729 does not.
  return info.major > 12 || (info.major == 12 && info.minor > 5) ||
         (info.major == 12 && info.minor == 5 && info.build >= 12730);
}

}  // namespace

ProductUpgradeInfo::ProductUpgradeInfo(const ProductInfo& installed,
                                       std::set<std::string> installedFeatures,
                                       const ProductInfo& current, bool remoteInstall)
    : installed_(installed),
      features_(std::move(installedFeatures)),
      current_(current),
      remoteInstall_(remoteInstall) {}

bool ProductUpgradeInfo::IsFreshInstall() const { return installed_.edition == TB_NONE; }

bool ProductUpgradeInfo::IsVersionChange() const {
  if (installed_.edition == TB_NONE) return false;
  // The vendor is not compared here, so records that differ in vendor alone give false.
  return installed_.edition != current_.edition || installed_.major != current_.major ||
         installed_.minor != current_.minor || installed_.build != current_.build;
}

bool ProductUpgradeInfo::IsEditionSwitch() const {
  return IsVersionChange() && current_.edition == TB_VESK && installed_.edition != TB_VESK;
}

// The first rule that matches decides, so the order of the tests is part of the result.
bool ProductUpgradeInfo::IsIncompatible() const {
  if (!IsVersionChange()) return false;
  if (installed_.vendor == VENDOR_KELDRIN && current_.vendor != VENDOR_KELDRIN) return true;
  if (installed_.vendor != VENDOR_NONE && installed_.vendor != VENDOR_KELDRIN &&
      current_.vendor == VENDOR_KELDRIN) {
    return true;
  }
  if (installed_.edition == TB_UNKNOWN) return true;
  // Leaving TB_CLOUD skips the major-step and downgrade rules. The target rule alone decides: it
  // refuses TB_VESK and TB_ADVANCED above 15, which both want TB_ADVANCED installed, and lets
  // other targets pass.
  if (installed_.edition == TB_CLOUD && current_.edition != TB_CLOUD) {
    return IncompatibleByTarget();
  }
  if (installed_.edition != TB_CLOUD && IncompatibleByMajorStep()) return true;
  // A downgrade within the edition.
  if (installed_.edition == current_.edition && IsLower(current_, installed_)) return true;
  if (installed_.edition == TB_ADVANCED && current_.edition != TB_ADVANCED &&
      current_.edition != TB_VESK) {
    return true;
  }
  // This has to come before the target rule, which accepts only TB_ADVANCED as the source for
  // TB_VESK and would refuse an update from TB_VESK to TB_VESK.
  if (installed_.edition == TB_VESK) return current_.edition != TB_VESK;
  return IncompatibleByTarget();
}

// The major versions an installed product may not jump over.
bool ProductUpgradeInfo::IncompatibleByMajorStep() const {
  const int from = installed_.major;
  const int to = current_.major;
  switch (from) {
    case 12:
      // From 12 the steps to 13, 15 and anything above 22 pass; 14 and 16 to 22 are refused.
      return to != 15 && to >= 14 && to <= 22;
    case 15:
      return to >= 17 && to <= 22;
    case 16:
    case 17:
      // From 17, 18 passes, 19 to 25 are refused and 26 passes again.
      return to >= from + 2 && to <= 25;
    default:
      // Other versions may move up one major at a time: 13 to 14 passes, 13 to 15 does not. The
      // step from 11 to 12 also needs at least 11.5.
      if (to > from + 1) return true;
      return from == 11 && to == 12 && installed_.minor <= 4;
  }
}

// What the edition of this program requires of the installed one.
bool ProductUpgradeInfo::IncompatibleByTarget() const {
  if (current_.edition == TB_VESK) {
    return !(IsAtLeast12_5_12730(installed_) && installed_.edition == TB_ADVANCED);
  }
  if (current_.edition == TB_ADVANCED && current_.major > 15) {
    // The minor number is ignored for 15: build 28034 is refused, 28035 passes.
    const bool recent =
        installed_.major > 15 || (installed_.major == 15 && installed_.build > 28034);
    return !(recent && installed_.edition == TB_ADVANCED);
  }
  return false;
}

bool ProductUpgradeInfo::IsAutoUpdateUnsupported() const {
  if (!IsVersionChange() || installed_.major > 14) return false;
  // Only 12 has an exempt range: 12.5.21670 and 12.6 give false, while 12.5.21669, 13 and 14 give
  // true.
  const bool late12 =
      installed_.major == 12 &&
      (installed_.minor > 5 || (installed_.minor == 5 && installed_.build >= 21670));
  return !late12;
}

bool ProductUpgradeInfo::HasInstalledFeature(const std::string& name) const {
  return features_.count(name) != 0;
}

// The name matters only for the test of the installed set, where former names do not count; the
// rest depends on editions and versions and is the same for each feature.
bool ProductUpgradeInfo::IsFeatureUpgradable(const std::string& feature) const {
  if (!IsVersionChange() || IsIncompatible() || current_.edition == TB_UNKNOWN ||
      !HasInstalledFeature(feature)) {
    return false;
  }
  const bool sameEdition = installed_.edition == current_.edition;
  const int major = current_.major;
  const int minor = current_.minor;
  switch (current_.edition) {
    case TB_STANDALONE:
      if (major == 12 && installed_.major <= 11) return false;
      // A remote installation may upgrade features across editions; otherwise the edition must
      // stay the same.
      return remoteInstall_ || sameEdition;
    case TB_ADVANCED:
      if (major == 12 && installed_.major <= 11) return false;
      if ((major == 12 && minor <= 4) || major < 12) return sameEdition;
      // Reached only when this program is 12.5 or later: an installed 12.0 is then not upgradable,
      // while 12.0 to 12.3 was already accepted above.
      if (installed_.major == 12 && installed_.minor == 0) return false;
      return sameEdition;
    default:
      // The one change of edition accepted here; IsIncompatible has already made sure that the
      // installed version is at least 12.5.12730.
      if (current_.edition == TB_VESK && installed_.edition == TB_ADVANCED) return true;
      return sameEdition;
  }
}

bool ProductUpgradeInfo::CheckFeature(const std::string& feature) const {
  if (installed_.edition != TB_NONE && IsVersionChange() && !features_.empty()) {
    // A TB_CLOUD 12.0 installation with the agent counts as having this plug-in even when the set
    // does not list it.
    if (feature == "PcsPlugin" && installed_.edition == TB_CLOUD && installed_.major == 12 &&
        installed_.minor == 0 && HasInstalledFeature("KeepAndMendAgent")) {
      return true;
    }
    if (HasInstalledFeature(feature)) return true;
    // The lookup goes from new name to old: "TolvaneCentralizedManagementServer" passes when the
    // set holds "ControlConsole".
    const auto former = FormerFeatureNames().find(feature);
    if (former == FormerFeatureNames().end()) return false;
    for (const std::string& name : former->second) {
      if (HasInstalledFeature(name)) return true;
    }
    return false;
  }
  // Reached on a fresh installation, on a rerun of the same version and when the feature set is
  // empty.
  return IsSpecialFeature(feature) ? HasInstalledFeature(feature) : true;
}

bool ProductUpgradeInfo::IsAgentUpgradable() const {
  if (IsFeatureUpgradable("KeepAndMendAgent")) return true;
  // Accepts for the agent what IsFeatureUpgradable refuses: an installed 12.0, of either edition
  // below, going to TB_ADVANCED 12.5 or later.
  const bool recentAdvanced = current_.edition == TB_ADVANCED &&
                              (current_.major > 12 || (current_.major == 12 && current_.minor > 4));
  return recentAdvanced && installed_.major == 12 && installed_.minor == 0 &&
         (installed_.edition == TB_STANDALONE || installed_.edition == TB_ADVANCED);
}

bool ProductUpgradeInfo::IsSpecialFeature(const std::string& name) {
  return name == "ThreatScanUnit" || name == "MySQLPlugin" || name == "DepotServer" ||
         name == "FleetMonitor";
}
