// The kernel-module installer of an installation: set up from the main transaction with
// the agent's kernel-module packages, it names the build prerequisites of their modules,
// installs each package's modules (precompiled, built by dkms, or through weak-modules),
// load-tests and signs them, and reports what failed for the final summary. The program
// hands over the options it follows as a record; the installer never reads them itself.
//
//   KernelModuleInstaller::Instance().Init(installer.MainTransaction(), options);
//   KernelModuleInstaller::Instance().InstallModules();
//   std::string problems;  KernelModuleInstaller::Instance().GetErrorReport(problems);
#pragma once

#include <string>
#include <vector>

#include "kmod/prereq/build_prerequisites.h"
#include "kmod/secureboot/enrolment_password.h"

class InstallTransaction;

// What the installer takes of the program's options.
struct KernelModuleOptions {
  bool forceWeakBlkshot = false;  // --force-weak-blkshot: weak-modules, no build
  bool forceWeakFsGuard = false;  // --force-weak-fs-guard
  FsguardBuildOptions fsguard;    // whether the file-protection module is installed at all
};

class KernelModuleInstaller {
 public:
  virtual ~KernelModuleInstaller() = default;

  // The process's installer, made on first use; a new run starts with an empty one.
  static KernelModuleInstaller& Instance();

  // The modules of the transaction's snapshot-module and file-protection packages, as the
  // options have them installed.
  virtual void Init(InstallTransaction& transaction, const KernelModuleOptions& options) = 0;
  // The flags of the package `key` ("blkshot26_modules", "fsguard"); a key the installer
  // does not hold raises Common::Error 0x2E40002.
  virtual bool IsInstalled(const std::string& key) const = 0;
  virtual bool IsChecked(const std::string& key) const = 0;
  virtual bool IsSigned(const std::string& key) const = 0;
  // Appends the build prerequisites of the modules, when there are modules.
  virtual void GetRequiredPackages(std::vector<std::string>& names) = 0;
  // Appends the problem lines of the module installation; nothing when there were none.
  virtual void GetErrorReport(std::string& text) const = 0;
  // Installs, load-tests and signs each package's modules.
  virtual void InstallModules() = 0;
};
