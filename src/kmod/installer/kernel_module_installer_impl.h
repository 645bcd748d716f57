// Inside the kernel-module installer: one holder per kernel-module package of the
// transaction with its modules and how far their installation got, the installer over
// them, and the run's two answers it shares between the holders.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kmod/installer/kernel_module_installer.h"

class Package;

// The modules of one kernel-module package. The flags only go from false to true.
struct KernelModuleHolder {
  // Traces the holder; a precompiled holder (isBinary) is never a forced weak install.
  KernelModuleHolder(std::string name, std::string version, std::vector<std::string> moduleNames,
                     bool isForceWeakInstall, bool isBinary, bool isInstalled);

  std::string Name;                  // the dkms module ("-m")
  std::string Version;               // the dkms version ("-v")
  std::vector<std::string> modules;  // in load-test and signing order
  bool IsForceWeakInstall;
  bool IsBinary;  // the kernel list names the running kernel
  bool IsInstalled;
  bool IsChecked = false;
  bool IsSigned = false;
};

class KernelModuleInstallerImpl final : public KernelModuleInstaller {
 public:
  void Init(InstallTransaction& transaction, const KernelModuleOptions& options) override;
  bool IsInstalled(const std::string& key) const override;
  bool IsChecked(const std::string& key) const override;
  bool IsSigned(const std::string& key) const override;
  void GetRequiredPackages(std::vector<std::string>& names) override;
  void GetErrorReport(std::string& text) const override;
  void InstallModules() override;

  // Init over the two packages (either may be null).
  void InitFromPackages(const Package* blkshot, const Package* fsguard,
                        const KernelModuleOptions& options);
  const std::map<std::string, KernelModuleHolder>& Holders() const { return holders_; }

 private:
  // The holders in the order every walk takes: file protection first, then the snapshot
  // module.
  std::vector<const KernelModuleHolder*> Ordered() const;
  const KernelModuleHolder& Holder(const std::string& key, const char* what,
                                   const char* site) const;

  std::map<std::string, KernelModuleHolder> holders_;
};

// The snapshot module comes with the system on Virtuozzo (not on Virtuozzo Linux).
bool IsBlkshotProvidedBySystem();

// Whether to try the weak-modules script after a failed installation: false without the
// script; asked of the operator, whose unattended answer is yes.
bool AskWeakModulesInstall();

// Installs, load-tests and signs one holder's modules, setting its flags.
void InstallHolder(KernelModuleHolder& holder);
