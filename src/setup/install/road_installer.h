// The installer of a run as the install and uninstall drivers use it, in their own terms:
// the view the support routines read, the product checks, the choice of components, the
// dependency check, the kernel modules of the transaction, the system packages, the commit
// with its progress, and for a removal the order of the packages, the packages other
// products keep and the uninstallers they left. It names no type of the engine: the
// program answers with the engine's installer object (setup/entry/program_installer.h),
// the drivers' tests with test_support::FakeRoadInstaller.
//
//   RoadInstaller& installer = ProgramRoadInstaller(Options().uninstall != 0);
//   RunInstall(installer);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/support/install_view.h"
#include "setup/install/java8.h"

class rpmProgress;

class RoadInstaller {
 public:
  virtual ~RoadInstaller() = default;

  virtual InstallerView& View() = 0;
  // install.xml has a "pdb_installer" element.
  virtual bool IsPdbInstaller() const = 0;
  virtual std::string UninstallDir() = 0;
  // "" without an installed product of the family, else its major.minor.build.
  virtual std::string InstalledVersion() const = 0;
  virtual bool IsAgentUpgradable() const = 0;
  // The install road's checks against the installed product: FatalError for an
  // incompatible product or one that cannot be updated automatically, ExitError 0 when the
  // operator refuses an edition switch.
  virtual void CheckInstalledProduct() = 0;

  // The install variables the registry values of the features use.
  virtual void InitInstallVariables() = 0;
  // The component choice on the screen: the only offered feature with the base features,
  // or the component dialog; 1 when the operator cancelled it, else 0.
  virtual int ChooseComponentsOnScreen() = 0;
  // The ids of the offered features in install.xml order, comma-separated.
  virtual std::string SelectableIds() = 0;
  virtual void SelectComponents(const char* ids) = 0;
  virtual void SelectComponentsForUninstall(const char* ids) = 0;
  virtual void AddSelectedComponents(bool idsGiven) = 0;
  // Checks the main transaction's dependencies; the titles (local text) of the offered
  // features whose packages it had to add.
  virtual std::vector<std::string> CheckDependencies() = 0;

  // The kernel-module installer set up from the main transaction; the system packages its
  // module builds need; the modules installed, load-tested and signed.
  virtual void InitKernelModules() = 0;
  virtual std::vector<std::string> KernelModulePackages() = 0;
  virtual void InstallKernelModules() = 0;

  virtual void AddRequiredSystemPackages(const std::vector<std::string>& names) = 0;
  virtual SystemPackageInstaller& SystemPackages() = 0;
  // The size in bytes of the packages the commit installs.
  virtual std::uint64_t TotalSize() = 0;
  // The commit driver of either road, with the progress of the package transaction (may be
  // null).
  virtual void Commit(rpmProgress* progress) = 0;

  // A removal: each package before those it requires; then the dependencies checked and the
  // packages that other installed products still list kept out of it.
  virtual void SortForRemoval() = 0;
  virtual void KeepPackagesOfOtherProducts() = 0;
  // The uninstall directories of the other products of the family still installed.
  virtual std::vector<std::string> OtherUninstallers() = 0;
};
