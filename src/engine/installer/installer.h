// The installer object: the one object of a run that knows the product (install.xml), every
// package the run can install or remove (the package bundle, or the installed product's
// uninstall record), the features, the rpm method of the product's packages and the apt
// method of missing system packages, and what is installed already. The drivers fill its
// main transaction and end with its commit driver, which removes, installs, cleans up and
// writes the uninstall record in a fixed order.
//
//   Installer& installer = Installer::Instance(Options().uninstall != 0);
//   installer.SelectComponents("KeepAndMendAgent");
//   installer.AddSelectedComponents(true);
//   installer.MainTransaction().CheckDependencies(nullptr);
//   installer.ScheduleSuperfluousPackagesRemoval();   // the commit
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/processor/processor_string.h"
#include "engine/features/package_set.h"
#include "engine/manager/package_manager.h"
#include "engine/method/install_method.h"
#include "engine/transaction/install_transaction.h"
#include "files/iface/file.h"
#include "run/product/product_upgrade.h"
#include "run/support/install_view.h"

// The product elements of install.xml, in the order they are looked for.
enum ProductField : int {
  kFieldManufacturer = 0,
  kFieldProduct = 1,
  kFieldProductShort = 2,
  kFieldProductCode = 3,
  kFieldVersion = 4,
  kFieldPdbInstaller = 5,
};

class Installer {
 public:
  // The process's object in that mode: the one made before when its mode is the same,
  // else a new one (the old one then goes). When making it fails, the old one stays.
  static Installer& Instance(bool uninstallMode);

  // Loads the bundle, checks the rpm tool and database, reads install.xml (install mode)
  // or the installed uninstall record, and detects the installed product.
  explicit Installer(bool uninstallMode);
  ~Installer();
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  // "<lib>/<brand_name>/<product_short>/uninstall", ".pdb" appended with pdb_installer.
  std::string GetUninstallDir();
  // The directory's existing uninstall.xml, open for reading and writing, or null.
  std::unique_ptr<rio_file> OpenUninstallXml();

  // --id: each comma-separated piece (not trimmed) must name a feature; FatalError
  // "Unknown component id specified: %s" otherwise.
  void SelectComponents(const char* ids);
  // --ud (null: nothing): the named features go to the removal list; FatalError "Unknown
  // uninstall component id specified: %s".
  void SelectComponentsForUninstall(const char* ids);
  // The selected features to the main transaction: all with `force` or with a single
  // offered feature among them, else only those present on the machine.
  void AddSelectedComponents(bool force);
  // The system packages of the list that the system lacks, to the system transaction.
  void AddRequiredSystemPackages(const std::vector<std::string>& names);
  // The commit driver, called once at the end of either road.
  void ScheduleSuperfluousPackagesRemoval();

  bool IsUninstallMode() const { return uninstallMode_; }
  bool IsPdbInstaller() const { return pdbInstaller_; }
  const std::map<int, Processor::String>& ProductFields() const { return productInfo_; }
  PackageSetManager& PackageSets() { return *packageSetManager_; }
  InstallTransaction& MainTransaction() { return *mainTransaction_; }
  // Null without a system package tool.
  InstallTransaction* SystemTransaction() { return systemTransaction_.get(); }
  const ProductUpgradeInfo& UpgradeInfo() const { return *upgradeInfo_; }
  const std::vector<PackageSet*>& SelectedSets() const { return selectedSets_; }
  // The object as the support routines see it.
  InstallerView& View();

 private:
  struct Superfluous;

  void Init();
  void LoadBundle();
  // The trace log, and for an installation the operator, learn which bundle could not be
  // used and why (`reason` "" : the file holds no package bundle).
  void TellUnusableBundle(const std::string& path, const std::string& reason);
  void EnsureRpmTool();
  void ReadInstallXml(XmlTag& root);
  void LoadUninstallRecord();
  void MakeSystemMethod();
  void DetectInstalledProduct();
  ProductInfo DetectInstalledRecord(const std::string& dir);
  std::set<std::string> DetectInstalledPackages(const ProductInfo& installed,
                                                const std::string& dir);

  void CommitUninstall();
  void CommitInstall();
  void RemoveDeselected(const std::string& dir);
  std::unique_ptr<Superfluous> PrepareSuperfluous();
  void CommitSystemTransaction();
  void RemoveSuperfluous(Superfluous& superfluous, const std::string& dir);
  void SaveRecordOfWhatWasDone(const std::string& dir);

  std::map<int, Processor::String> productInfo_;
  std::shared_ptr<PackageManager> packageManager_;
  std::unique_ptr<PackageSetManager> packageSetManager_;
  std::shared_ptr<InstallMethod> rpmMethod_;
  std::unique_ptr<InstallTransaction> mainTransaction_;
  std::shared_ptr<PackageManager> systemPackageManager_;
  std::shared_ptr<InstallMethod> systemMethod_;
  std::unique_ptr<InstallTransaction> systemTransaction_;
  std::unique_ptr<ProductUpgradeInfo> upgradeInfo_;
  std::vector<PackageSet*> selectedSets_;
  bool uninstallMode_;
  bool pdbInstaller_ = false;
  std::unique_ptr<InstallerView> view_;
};

// The RPM database check of distributions flagged LV_DEEP_RPMDB_CHECK: a database that
// rpm cannot read for a version mismatch may be deleted (the unattended answer); FatalError
// for any other failure, and when the database to delete is not there.
void CheckRpmDatabase();
// What the question shows of rpm's answer: its first 313 bytes and " . . . " when longer.
std::string ShownRpmDatabaseOutput(std::string output);
