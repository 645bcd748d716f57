// System packages through yum: the install method of the system-package transaction on yum
// systems, and the plain function that makes sure one named package is present (for the
// start-up prerequisites and the kernel-module installer). Both ask the operator once per
// run whether yum may install (an unattended run agrees and says so), and both watch
// yum's output.
//
//   if (!InstallPackageViaYum("gcc", "") && HasYumConsent()) ...;   // failed, not refused
//   InstallMethodYUM method;
//   method.Install(package, progress, nullptr);   // YumError, or ExitError 1 on "Exit"
#pragma once

#include <string>

#include "engine/method/install_method.h"

class InstallMethodYUM final : public InstallMethod {
 public:
  // Installs the package with yum (`nodeps` is ignored; `progress` is required).
  void Install(Package* package, rpmProgress* progress, const bool* nodeps) override;
  void Remove(Package*) override {}
  // "rpm -q <name>" succeeds.
  bool IsInstalled(const std::string& name) override;
  void PrepareDatabase() override {}
};

// The run's consent is "agreed" (a question not asked yet counts as no).
bool HasYumConsent();
// The consent, asked on the first call: on screen with the package's name (or of "some
// packages" for null); unattended a notice on standard error, and agreed.
bool AskYumConsent(const char* packageName);

// True when the package is present afterwards (or was already); `installName`, when not
// empty, is what yum is told to install.
bool InstallPackageViaYum(const std::string& name, const std::string& installName);

// Runs the yum command line (" 2>&1" appended, LANG=C, in a process group of its own) with
// its output lines moving the progress; a "Trying other mirror" line asks whether to go on
// (unattended: no), and a refusal kills the command's group. 0 on success, yum's exit code,
// or 1 when it was cancelled, could not be started or was ended by a signal.
int RunYumCommand(const std::string& command, rpmProgress* progress);
