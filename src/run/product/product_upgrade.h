// How this installation relates to the product already on the machine: a fresh
// installation, a change of version or edition, an upgrade that must be refused, and which
// installed features may be upgraded in place. The installer object makes one from the
// installed product's record, the installed features and this program's record; the support
// routines ask it through UpgradeView.
//
//   ProductUpgradeInfo upgrade(installed, {"KeepAndMendAgent"}, GetThisProductInfo(), false);
//   if (upgrade.IsIncompatible()) RaiseFatalMessage(...);
#pragma once

#include <set>
#include <string>

#include "run/product/product_info.h"
#include "run/support/install_view.h"

class ProductUpgradeInfo final : public UpgradeView {
 public:
  ProductUpgradeInfo(const ProductInfo& installed, std::set<std::string> installedFeatures,
                     const ProductInfo& current, bool remoteInstall);

  // Nothing is installed.
  bool IsFreshInstall() const override;
  // A product is installed and its edition or version differs from this one.
  bool IsVersionChange() const override;
  // A version change to the VESK edition from another.
  bool IsEditionSwitch() const;
  // The installed product may not be upgraded to this one.
  bool IsIncompatible() const;
  // The installed version cannot be updated automatically (before 12.5.21670, 13 and 14).
  bool IsAutoUpdateUnsupported() const;
  bool HasInstalledFeature(const std::string& name) const;
  bool IsFeatureUpgradable(const std::string& feature) const override;
  // Whether the feature counts as installed for the upgrade (by itself or a former name);
  // with nothing to compare with, true except for the special features not installed.
  bool CheckFeature(const std::string& feature) const override;
  bool IsAgentUpgradable() const;
  // "ThreatScanUnit", "MySQLPlugin", "DepotServer", "FleetMonitor".
  static bool IsSpecialFeature(const std::string& name);

  const ProductInfo& Installed() const { return installed_; }
  const ProductInfo& Current() const { return current_; }
  const std::set<std::string>& InstalledFeatures() const { return features_; }

 private:
  bool IncompatibleByMajorStep() const;
  bool IncompatibleByTarget() const;

  ProductInfo installed_;
  std::set<std::string> features_;
  ProductInfo current_;
  bool remoteInstall_;
};
