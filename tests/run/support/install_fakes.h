// A fake of the installer object's view for the support routines: mode, installed-product
// answers, the main transaction's packages and the uninstaller files it was given.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "run/support/install_view.h"

namespace run_test {

// Lets a test play the installer: it sets plain fields, and the overrides answer straight from
// them. FakeInstaller holds the other two fakes by value and hands them out by reference, so a
// changed field shows in the next answer, and those references last only as long as the installer
// itself.
struct FakeUpgrade : UpgradeView {
  bool fresh = true;
  bool versionChange = false;
  std::set<std::string> upgradable;
  // Works the opposite way to the set above: a name listed here fails, and with the set empty
  // every name passes.
  std::set<std::string> failingCheck;

  bool IsFreshInstall() const override { return fresh; }
  bool IsVersionChange() const override { return versionChange; }
  bool IsFeatureUpgradable(const std::string& f) const override { return upgradable.count(f) > 0; }
  bool CheckFeature(const std::string& f) const override { return failingCheck.count(f) == 0; }
};

struct FakeTransaction : TransactionView {
  std::set<std::string> packages;
  bool HasPackage(const std::string& name) const override { return packages.count(name) > 0; }
};

struct FakeInstaller : InstallerView {
  bool uninstall = false;
  FakeUpgrade upgrade;
  FakeTransaction transaction;
  std::string dir = "/usr/lib/Tolvane/KeepAndMend/uninstall";
  std::vector<UninstallerFile> added;

  bool IsUninstallMode() const override { return uninstall; }
  const UpgradeView& Upgrade() const override { return upgrade; }
  const TransactionView& MainTransaction() const override { return transaction; }
  std::string UninstallDir() const override { return dir; }
  // Keeps a copy in call order and installs nothing.
  void AddCustomFile(const UninstallerFile& file) override { added.push_back(file); }
};

}  // namespace run_test
