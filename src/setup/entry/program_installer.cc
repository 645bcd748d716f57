/*
 * Adapts the engine's installer object to the interface through which the install and uninstall
 * drivers work. Many calls are passed straight on to the installer, its main transaction or the
 * kernel module installer; others turn engine records into plain strings and lists, or make checks
 * that can end the run. ProgramRoadInstaller builds the adapter around the process's installer and
 * keeps it in static storage, so the reference it returns holds until the next call or the
 * registered reset.
 */
#include "setup/entry/program_installer.h"

#include <memory>
#include <string>
#include <vector>

#include "core/base/run_value.h"
#include "core/catalogue/catalogue.h"
#include "core/catalogue/message_ids.h"
#include "engine/features/component_selection.h"
#include "engine/installer/installer.h"
#include "engine/method/install_method_apt.h"
#include "engine/method/install_method_yum.h"
#include "engine/registry/registry_entry.h"
#include "engine/transaction/install_transaction.h"
#include "engine/uninstall/uninstall_record.h"
#include "kmod/installer/kernel_module_installer.h"
#include "run/display/local_text.h"
#include "run/errors/installer_error.h"
#include "run/product/installed_product.h"
#include "setup/records/option_records.h"

namespace {

// Has no state of its own, so the adapter keeps it by value and hands out a reference that lives
// as long as the adapter.
class EnginePackages final : public SystemPackageInstaller {
 public:
  bool InstallViaYum(const std::string& name) override { return InstallPackageViaYum(name, ""); }
  bool InstallViaApt(const std::string& name) override { return InstallPackageViaApt(name); }
};

class EngineRoadInstaller final : public RoadInstaller {
 public:
  explicit EngineRoadInstaller(Installer& installer) : installer_(installer) {}

  InstallerView& View() override { return installer_.View(); }
  bool IsPdbInstaller() const override { return installer_.IsPdbInstaller(); }
  std::string UninstallDir() override { return installer_.GetUninstallDir(); }

  std::string InstalledVersion() const override {
    const ProductUpgradeInfo& upgrade = installer_.UpgradeInfo();
    // A fresh install returns an empty string before the installed record is read. Otherwise major
    // 8, minor 0 and build 12 give "8.0.12".
    if (upgrade.IsFreshInstall()) return std::string();
    const ProductInfo& installed = upgrade.Installed();
    return std::to_string(installed.major) + "." + std::to_string(installed.minor) + "." +
           std::to_string(installed.build);
  }

  bool IsAgentUpgradable() const override { return installer_.UpgradeInfo().IsAgentUpgradable(); }

  void CheckInstalledProduct() override {
    const ProductUpgradeInfo& upgrade = installer_.UpgradeInfo();
    if (upgrade.IsIncompatible()) RaiseFatalMessage(GetMessageStringW(MSG_INCOMPATIBLE_PRODUCTS));
    if (upgrade.IsAutoUpdateUnsupported()) {
      const ProductInfo& installed = upgrade.Installed();
      RaiseFatalError(LocalText(GetMessageStringW(MSG_AUTO_UPDATE_UNSUPPORTED), kNoFitting),
                      installed.major, installed.minor, installed.build);
    }
    // The question is put only for an edition switch. Refusing it is a choice and not a failure,
    // so the run is left through an ExitError with 0.
    if (upgrade.IsEditionSwitch() && !ConfirmEditionSwitch(upgrade.Installed())) {
      throw ExitError(0);
    }
  }

  // The leading :: selects the free function; without it the method would call itself without end.
  void InitInstallVariables() override { ::InitInstallVariables(); }

  int ChooseComponentsOnScreen() override {
    std::vector<PackageSet*> offered;
    std::vector<PackageSet*> base;
    for (const std::unique_ptr<PackageSet>& set : installer_.PackageSets().Sets()) {
      (set->baseFeature ? base : offered).push_back(set.get());
    }
    // With exactly one set that is not a base set there is nothing to choose, so that set and then
    // the base sets go straight into the main transaction. With none, or with two or more, the
    // selection screen runs and its result is returned.
    if (offered.size() != 1) return ComponentSelection(installer_).Run();
    InstallTransaction& transaction = installer_.MainTransaction();
    transaction.AddPackageSet(*offered.front(), offered.front()->registryEntries);
    for (PackageSet* set : base) transaction.AddPackageSet(*set, set->registryEntries);
    return 0;
  }

  std::string SelectableIds() override {
    std::vector<std::string> ids;
    installer_.PackageSets().GetSelectableIds(ids);
    std::string joined;
    // The comma goes before each id but the first: "a" and "b" give "a,b", and no ids give an
    // empty string.
    for (const std::string& id : ids) joined += (joined.empty() ? "" : ",") + id;
    return joined;
  }

  void SelectComponents(const char* ids) override { installer_.SelectComponents(ids); }
  void SelectComponentsForUninstall(const char* ids) override {
    installer_.SelectComponentsForUninstall(ids);
  }
  void AddSelectedComponents(bool idsGiven) override { installer_.AddSelectedComponents(idsGiven); }

  // Returns the titles of the sets that the dependency check added to the transaction, in the
  // local multibyte encoding. A set is found by the package's name, so a package whose name is no
  // set's id is left out, as are base sets.
  std::vector<std::string> CheckDependencies() override {
    PackageList added;
    installer_.MainTransaction().CheckDependencies(&added);
    std::vector<std::string> titles;
    for (const Package* package : added.packages) {
      const PackageSet* set = installer_.PackageSets().FindById(NarrowName(*package));
      if (set == nullptr || set->baseFeature) continue;
      const std::unique_ptr<char[]> title = ToLocalMultibyte(set->title);
      titles.emplace_back(title.get());
    }
    return titles;
  }

  void InitKernelModules() override {
    KernelModuleInstaller::Instance().Init(installer_.MainTransaction(),
                                           KernelModuleOptionsOf(Options()));
  }
  std::vector<std::string> KernelModulePackages() override {
    std::vector<std::string> names;
    KernelModuleInstaller::Instance().GetRequiredPackages(names);
    return names;
  }
  void InstallKernelModules() override { KernelModuleInstaller::Instance().InstallModules(); }

  void AddRequiredSystemPackages(const std::vector<std::string>& names) override {
    installer_.AddRequiredSystemPackages(names);
  }
  SystemPackageInstaller& SystemPackages() override { return packages_; }
  std::uint64_t TotalSize() override { return installer_.MainTransaction().GetTotalSize(); }

  void Commit(rpmProgress* progress) override {
    // The transaction gets the caller's progress object for this step and null afterwards, so that
    // it does not keep a pointer to an object the caller may destroy.
    installer_.MainTransaction().SetProgress(progress);
    installer_.ScheduleSuperfluousPackagesRemoval();
    installer_.MainTransaction().SetProgress(nullptr);
  }

  void SortForRemoval() override { installer_.MainTransaction().SortForRemoval(); }
  void KeepPackagesOfOtherProducts() override {
    // Null because the list of added packages is not wanted here; the check still has to come
    // before the packages are dropped.
    installer_.MainTransaction().CheckDependencies(nullptr);
    installer_.MainTransaction().DropPackagesOfOtherProducts();
  }
  std::vector<std::string> OtherUninstallers() override { return FindInstalledUninstallers(); }

 private:
  // Copies the converted name into a string, because the converted buffer is freed on return.
  static std::string NarrowName(const Package& package) {
    const std::unique_ptr<char[]> name = ToLocalMultibyte(package.GetName());
    return name.get();
  }

  // Not owned: the installer has to outlive the adapter.
  Installer& installer_;
  EnginePackages packages_;
};

// The static is built on first use, so the callback below and ProgramRoadInstaller can reach it
// whatever the order of static initialisation.
std::unique_ptr<EngineRoadInstaller>& Adapter() {
  static std::unique_ptr<EngineRoadInstaller> adapter;
  return adapter;
}

// The callback destroys the adapter; a reference obtained from ProgramRoadInstaller must not be
// used after it has run.
const Common::RunValue kAdapter([] { Adapter().reset(); });

}  // namespace

RoadInstaller& ProgramRoadInstaller(bool uninstall) {
  // A second call destroys the earlier adapter, so references to that one become invalid.
  Adapter() = std::make_unique<EngineRoadInstaller>(Installer::Instance(uninstall));
  return *Adapter();
}
