// InstallMethod: the installation engine's door to a package tool. A transaction installs,
// removes and looks up packages only through it: rpm for the product's own packages
// (InstallMethodRPM), apt or yum for packages the system lacks.
//
//   std::shared_ptr<InstallMethod> rpm = std::make_shared<InstallMethodRPM>();
//   bool nodeps = false;
//   rpm->Install(package, progress, &nodeps);       // TransactionError when rpm fails
//   if (!rpm->IsInstalled("libc.so.6()(64bit)")) ...
#pragma once

#include <string>

class Package;
class rpmProgress;

class InstallMethod {
 public:
  virtual ~InstallMethod() = default;

  // Installs one package; `progress` may be null; a true `nodeps` (may be null) makes the
  // tool skip its own dependency check.
  virtual void Install(Package* package, rpmProgress* progress, const bool* nodeps) = 0;
  virtual void Remove(Package* package) = 0;
  // Whether the capability (a package name, a file path or a library soname) is present.
  virtual bool IsInstalled(const std::string& capability) = 0;
  // Makes the package database ready.
  virtual void PrepareDatabase() = 0;
};
