// The rpm install method: the product's packages installed and removed with the rpm command
// line. Whether the product uses a database of its own (a system whose rpm database does not
// know the base system, such as Debian with rpm) is decided once per process, when the
// first method is made; every method made checks the database again.
//
//   auto rpm = std::make_shared<InstallMethodRPM>();   // "Will use custom RPM DB"
//   rpm->Install(package, progress, &nodeps);           // rpm -U --percent --force ...
//   std::vector<std::string> versions;
//   GetInstalledRpmVersions("KeepAndMendAgent", versions);
#pragma once

#include <string>
#include <vector>

#include "engine/method/install_method.h"

class InstallMethodRPM final : public InstallMethod {
 public:
  // Makes the process-wide decisions the first time, then PrepareDatabase.
  InstallMethodRPM();

  // Removes the packages the package conflicts with (failures ignored), then installs it
  // with "rpm -U"; InternalError for a package that is no RPM file, TransactionError (with
  // rpm's standard error) when rpm fails.
  void Install(Package* package, rpmProgress* progress, const bool* nodeps) override;
  // "rpm -e <name-version-release>"; TransactionError when rpm fails.
  void Remove(Package* package) override;
  // From the built-in base-system list and the custom database when the product has its
  // own, else from the system's database.
  bool IsInstalled(const std::string& capability) override;
  // With the custom database: keeps it, or copies a trusted one found below a home
  // directory; never raises.
  void PrepareDatabase() override;
};

// The versions of an installed package in rpm's order, appended to `versions`; false (the
// list untouched) when rpm's query fails. Makes the process-wide decisions when no method
// has yet.
bool GetInstalledRpmVersions(const std::string& name, std::vector<std::string>& versions);
