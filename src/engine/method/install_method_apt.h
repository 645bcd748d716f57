// The apt install method: the system packages the product needs (rpm itself, kernel
// headers, build tools) installed with apt-get on Debian-based systems, while the
// product's own packages go through rpm. Permission to install system packages is asked
// once per run and kept; an unattended run agrees and says so on standard error.
//
//   auto apt = std::make_shared<InstallMethodAPT>();
//   if (!apt->IsInstalled("make")) transaction.AddPackage(CreatePackageAPT("make", 0).release());
//   if (!InstallPackageViaApt("openjdk-8-jre-headless")) ...   // refused or failed
//   InstallRpmViaApt();                                          // AptError when it cannot
#pragma once

#include <string>

#include "engine/method/install_method.h"

class InstallMethodAPT final : public InstallMethod {
 public:
  // "apt-get --assume-yes install" of the package's name with dpkg's database reading as
  // progress; without consent only a warning. InternalError for an RPM file, AptError (or
  // ExitError 1 when the operator chooses to end the setup) when apt-get fails.
  void Install(Package* package, rpmProgress* progress, const bool* nodeps) override;
  // System packages stay.
  void Remove(Package*) override {}
  // Whether dpkg knows the package (its status line is not read); InternalError for an
  // empty name.
  bool IsInstalled(const std::string& name) override;
  void PrepareDatabase() override {}
};

// The run's consent is given (not asked yet counts as no).
bool HasAptConsent();
// The run's consent, asked now when it was not (the package named in the question when
// given); unattended, agreed with a notice on standard error.
bool AskAptConsent(const char* package);
// Tells that the package could not be installed; true when the operator chose to end the
// setup (never unattended, where the text goes to standard error).
bool AskStopAfterAptFailure(const std::string& package);

// Makes sure the package is installed (dpkg's status "install ok installed"); false when
// the consent was refused or apt-get failed.
bool InstallPackageViaApt(const std::string& name);
// The rpm tool through apt; AptError "Failed to install package rpm using APT" when it
// cannot be installed.
void InstallRpmViaApt();
