// The installer as the drivers see it, for the drivers' tests: its main transaction is a
// set of package names, the installed product a version text, and every step a driver
// asks of it is recorded in order ("choose on screen", "commit", ...). A test sets what the
// steps answer and may make the commit throw.
//
//   test_support::FakeRoadInstaller installer;
//   installer.transaction.packages = {"KeepAndMendAgent"};
//   RunInstall(installer);
//   EXPECT_EQ(installer.Steps().front(), "install variables");
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "setup/install/road_installer.h"
#include "support/fake_system_packages.h"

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
  // The steps asked for, in order.
  const std::vector<std::string>& Steps() const { return steps_; }

  // InstallerView
  bool IsUninstallMode() const override { return uninstallMode; }
  const UpgradeView& Upgrade() const override { return upgrade; }
  const TransactionView& MainTransaction() const override { return transaction; }
  std::string UninstallDir() const override { return uninstallDir; }
  void AddCustomFile(const UninstallerFile&) override { ++customFiles; }

  // RoadInstaller
  InstallerView& View() override { return *this; }
  bool IsPdbInstaller() const override { return pdbInstaller; }
  std::string UninstallDir() override { return uninstallDir; }
  std::string InstalledVersion() const override { return installedVersion; }
  bool IsAgentUpgradable() const override { return !upgrade.fresh; }
  void CheckInstalledProduct() override { steps_.push_back("check installed product"); }
  void InitInstallVariables() override { steps_.push_back("install variables"); }
  int ChooseComponentsOnScreen() override {
    steps_.push_back("choose on screen");
    return screenChoice;
  }
  std::string SelectableIds() override { return selectableIds; }
  void SelectComponents(const char* ids) override {
    steps_.push_back(std::string("select ") + (ids != nullptr ? ids : "-"));
  }
  void SelectComponentsForUninstall(const char* ids) override {
    steps_.push_back(std::string("select for removal ") + (ids != nullptr ? ids : "-"));
  }
  void AddSelectedComponents(bool idsGiven) override {
    steps_.push_back(std::string("add selected, ids given: ") + (idsGiven ? "yes" : "no"));
  }
  std::vector<std::string> CheckDependencies() override {
    steps_.push_back("check dependencies");
    return addedTitles;
  }
  void InitKernelModules() override { steps_.push_back("init kernel modules"); }
  std::vector<std::string> KernelModulePackages() override {
    steps_.push_back("kernel module packages");
    return modulePackages;
  }
  void InstallKernelModules() override { steps_.push_back("install kernel modules"); }
  void AddRequiredSystemPackages(const std::vector<std::string>& names) override {
    std::string step = "add system packages";
    for (const std::string& name : names) step += " " + name;
    steps_.push_back(step);
  }
  SystemPackageInstaller& SystemPackages() override { return systemPackages; }
  std::uint64_t TotalSize() override { return totalSize; }
  void Commit(rpmProgress* progress) override {
    steps_.push_back(progress != nullptr ? "commit with progress" : "commit");
    if (onCommit) onCommit();
  }
  void SortForRemoval() override { steps_.push_back("sort for removal"); }
  void KeepPackagesOfOtherProducts() override {
    steps_.push_back("keep packages of other products");
  }
  std::vector<std::string> OtherUninstallers() override { return otherUninstallers; }

  FakeUpgrade upgrade;
  FakeTransaction transaction;
  FakeSystemPackages systemPackages;
  bool uninstallMode = false;
  bool pdbInstaller = false;
  std::string uninstallDir = "/usr/lib/Tolvane/KeepAndMend/uninstall";
  std::string installedVersion;
  std::string selectableIds = "KeepAndMendAgent";
  int screenChoice = 0;                     // ChooseComponentsOnScreen: 1 is "Cancel"
  std::vector<std::string> addedTitles;     // what CheckDependencies added
  std::vector<std::string> modulePackages;  // what the module builds need
  std::vector<std::string> otherUninstallers;
  std::uint64_t totalSize = 0;
  std::function<void()> onCommit;  // may throw, as a failing commit does
  int customFiles = 0;

 private:
  std::vector<std::string> steps_;
};

}  // namespace test_support
