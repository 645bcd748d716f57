// A RoadInstaller for the drivers' tests: its main transaction is a set of package names,
// the installed product a version text, and every engine operation a recorded call.
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "setup/install/road_installer.h"

namespace test_support {

class FakeUpgrade final : public UpgradeView {
 public:
  bool IsFreshInstall() const override { return fresh; }
  bool IsVersionChange() const override { return !fresh; }
  bool IsFeatureUpgradable(const std::string&) const override { return !fresh; }
  bool CheckFeature(const std::string&) const override { return true; }
  bool fresh = true;
};

class FakeTransaction final : public TransactionView {
 public:
  bool HasPackage(const std::string& name) const override { return packages.count(name) != 0; }
  std::set<std::string> packages;
};

class FakeRoadInstaller final : public RoadInstaller, public InstallerView {
 public:
  // InstallerView
  bool IsUninstallMode() const override { return false; }
  const UpgradeView& Upgrade() const override { return upgrade; }
  const TransactionView& MainTransaction() const override { return transaction; }
  std::string UninstallDir() const override { return "/usr/lib/Tolvane/KeepAndMend/uninstall"; }
  void AddCustomFile(const UninstallerFile&) override {}

  // RoadInstaller
  InstallerView& View() override { return *this; }
  InstallTransaction& MainTransaction() override {
    throw std::logic_error("the fake has no engine transaction");
  }
  bool IsPdbInstaller() const override { return false; }
  std::string UninstallDir() override { return "/usr/lib/Tolvane/KeepAndMend/uninstall"; }
  std::string InstalledVersion() const override { return installedVersion; }
  bool IsAgentUpgradable() const override { return !upgrade.fresh; }
  void CheckInstalledProduct() override {}
  int ChooseComponentsOnScreen() override { return 0; }
  std::string SelectableIds() override { return "KeepAndMendAgent"; }
  void SelectComponents(const char*) override {}
  void SelectComponentsForUninstall(const char*) override {}
  void AddSelectedComponents(bool) override {}
  std::vector<std::string> CheckDependencies() override { return {}; }
  void AddRequiredSystemPackages(const std::vector<std::string>&) override {}
  SystemPackageInstaller& SystemPackages() override {
    throw std::logic_error("the fake has no system packages");
  }
  void Commit(rpmProgress*) override {}

  FakeUpgrade upgrade;
  FakeTransaction transaction;
  std::string installedVersion;
};

}  // namespace test_support
