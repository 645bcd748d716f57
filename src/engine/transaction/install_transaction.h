// InstallTransaction: one batch of changes carried out with one install method: packages to
// install (or, in removal flows, to remove), packages of deselected components to remove,
// registry entries to write and custom files to place. It decides the order: a package is
// installed after the packages of the transaction it requires, requirements outside the
// transaction must be met by the system, and packages are removed dependents first. It
// keeps no undo log: what was done stays done when a later step fails.
//
//   InstallTransaction transaction(pool, std::make_shared<InstallMethodRPM>(), 0);
//   transaction.AddPackage(pool->FindByNameA("KeepAndMendAgent"));
//   transaction.CheckDependencies(nullptr);   // pulls in what the agent requires
//   transaction.SetProgress(progress.get());
//   transaction.Commit();                     // registry entries, packages, custom files
//   std::unique_ptr<XmlTag> record = transaction.ToXml();
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/custom/custom_file.h"
#include "engine/manager/package_manager.h"
#include "engine/method/install_method.h"
#include "engine/package/package.h"
#include "engine/registry/registry_entry.h"
#include "files/xml/xml_tag.h"

class rpmProgress;

class InstallTransaction {
 public:
  // `removalMode` is recorded only: the uninstall flag for the main transaction, 0 for
  // system packages, 1 for superfluous packages.
  InstallTransaction(std::shared_ptr<PackageManager> packageManager,
                     std::shared_ptr<InstallMethod> installMethod, std::uint32_t removalMode);
  InstallTransaction(const InstallTransaction&) = delete;
  InstallTransaction& operator=(const InstallTransaction&) = delete;

  void AddPackage(Package* package);
  // A component's packages in their order, then copies of its registry entries.
  void AddPackageSet(const PackageList& packages, const RegistryEntryList& registryEntries);
  // A deselected component's packages, removed by RemoveDeselected.
  void AddPackageSetForRemoval(const PackageList& packages);
  void AddCustomFile(std::unique_ptr<CustomFile> file);
  // Fills the transaction from an "install-transaction" element: its "package" children
  // by name from the package manager (unknown names skipped), "reg-value" and
  // "custom-file" children as entries and plain custom files.
  void LoadFromXml(const XmlTag& element);
  // Forgets the custom files (their files stay where they are).
  void ClearCustomFiles();
  void SetProgress(rpmProgress* progress) { progress_ = progress; }

  // Appends, from the package manager, the providers of requirements no package of the
  // install list meets (walking what it appends too); each also goes to `added`.
  void CheckDependencies(PackageList* added);
  std::uint64_t GetTotalSize() const;
  Package* GetBlkshotPackage() const;
  Package* GetFsguardPackage() const;
  // The names the install list's packages make obsolete.
  std::set<std::string> CollectObsoletes() const;
  // A new "install-transaction" element: packages, registry entries, custom files.
  std::unique_ptr<XmlTag> ToXml() const;

  // Registry entries (then dropped), packages in dependency order, custom files. Errors
  // leave at once; nothing done before is undone.
  void Commit();
  // Leaves out the packages that another installed product of the family still lists.
  void DropPackagesOfOtherProducts();
  // The same over these uninstall directories; the product's own (its short name and "/"
  // in the path) and those without a readable record are passed over.
  void DropPackagesListedIn(const std::vector<std::string>& uninstallDirs);
  // Each package before the packages of the list it requires.
  void SortForRemoval();
  // On the previous installation's transaction: keeps the packages the new transaction
  // neither holds nor makes obsolete.
  void SelectSuperfluous(const InstallTransaction& newTransaction);
  // Removes the package (once) and the agent registration record its summary names.
  void RemovePackage(Package* package);
  // Told of each package as soon as it is removed.
  using RemovalCallback = std::function<void(Package& removed)>;
  // Removes each in order; a failing shared package ("dkms") is logged and passed over.
  void RemovePackages(const std::vector<Package*>& packages, const RemovalCallback& removed = {});
  void RemoveAll(const RemovalCallback& removed = {});
  void RemoveDeselected();
  // Removes the custom files, then their directories that were left empty.
  void RemoveCustomFiles();

  PackageList& InstallList() { return installList_; }
  const PackageList& InstallList() const { return installList_; }
  PackageList& RemovalList() { return removalList_; }
  RegistryEntryList& RegistryEntries() { return registryEntries_; }
  CustomFileList& CustomFiles() { return customFiles_; }
  InstallMethod& Method() { return *installMethod_; }
  rpmProgress* Progress() const { return progress_; }
  std::uint32_t RemovalMode() const { return removalMode_; }

 private:
  void ResolveDependencies(PackageList* added);
  void RemoveAgentRecord(const Package& package);

  friend void ProcessWithDepsForInstall(InstallTransaction& transaction, Package* package);

  std::shared_ptr<PackageManager> packageManager_;
  std::shared_ptr<InstallMethod> installMethod_;
  rpmProgress* progress_ = nullptr;
  PackageList installList_{false};
  PackageList removalList_{false};
  RegistryEntryList registryEntries_;
  std::uint32_t removalMode_;
  CustomFileList customFiles_;
  // Packages whose requirements are being installed: met again, they close a cycle.
  std::set<const Package*> underWay_;
  // Capabilities the system was found to provide during this commit, so that a requirement
  // many packages share is asked once. Forgotten when an installation may have removed
  // packages (one with conflicts) and when the commit ends.
  std::set<std::string> onSystem_;
};

// Installs the package after the packages of the transaction it requires (each once). A
// requirement outside the transaction must be on the system, or be a library whose
// 64-bit form is ("()(64bit)"; rpm's own check is then skipped); otherwise FatalError
// "Cannot install the %s package because %s is not installed.".
void ProcessWithDepsForInstall(InstallTransaction& transaction, Package* package);
// Whether other products share the package ("dkms").
bool IsSharedPackage(const Package& package);
