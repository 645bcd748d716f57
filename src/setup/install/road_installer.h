// The installer object of the installation engine as the install and uninstall drivers
// use it: its view for the support routines, its main transaction, the component choice,
// the system packages and the commit. The program answers with the engine's installer;
// tests of the drivers answer with a fake over a transaction of their own.
//
//   RoadInstaller& installer = ProgramRoadInstaller(Options().uninstall != 0);
//   RunInstall(installer);
#pragma once

#include <string>
#include <vector>

#include "setup_base/support/install_view.h"
#include "setup_base/support/java8.h"

class InstallTransaction;
class rpmProgress;

class RoadInstaller {
 public:
  virtual ~RoadInstaller() = default;

  virtual InstallerView& View() = 0;
  virtual InstallTransaction& MainTransaction() = 0;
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

  virtual void AddRequiredSystemPackages(const std::vector<std::string>& names) = 0;
  virtual SystemPackageInstaller& SystemPackages() = 0;
  // The commit driver of either road, with the progress of the package transaction (may be
  // null).
  virtual void Commit(rpmProgress* progress) = 0;
};
