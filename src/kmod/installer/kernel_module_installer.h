// The kernel-module installer of an installation: set up from the main transaction, it
// names the build prerequisites of the modules, installs, load-tests and signs them, and
// reports its problems for the final summary.
//
//   KernelModuleInstaller::Instance().Init(installer.MainTransaction());
//   KernelModuleInstaller::Instance().InstallModules();
//   std::string problems;  KernelModuleInstaller::Instance().GetErrorReport(problems);
#pragma once

#include <string>
#include <vector>

class InstallTransaction;

class KernelModuleInstaller {
 public:
  // The process's installer, made on first use.
  static KernelModuleInstaller& Instance();

  // The modules of the transaction (the snapshot module and the file-protection module).
  void Init(InstallTransaction& transaction);
  // Adds the build prerequisites of the modules to `names` once, when any may be built.
  void GetRequiredPackages(std::vector<std::string>& names);
  // Installs each module, checks it with a dry-run load and signs it when needed.
  void InstallModules();
  // Appends the problem lines of the module installation; nothing when there were none.
  void GetErrorReport(std::string& text) const;
};

// The password the operator types in the firmware's key manager after the reboot when the
// modules' key was queued with it (the named string "secure_boot_enrolment_password").
std::string SecureBootEnrolmentPassword();
