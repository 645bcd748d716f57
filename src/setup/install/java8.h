// The Java 8 prerequisite of the management server: found on the machine, installed through
// the distribution's package tool, or reported missing (the summary then warns).
//
//   EnginePackageInstaller tools;   // the engine's yum and apt installs
//   InstallJava8(tools);            // ExitError 1 when the operator chooses "Exit"
#pragma once

#include <string>

// Makes sure one system package is present, through yum or apt. The installation engine
// answers with its package tools; tests answer with a recorder.
class SystemPackageInstaller {
 public:
  virtual ~SystemPackageInstaller() = default;
  // True when the package is present afterwards.
  virtual bool InstallViaYum(const std::string& name) = 0;
  virtual bool InstallViaApt(const std::string& name) = 0;
};

// Nothing to do when "java -version" names 1.8; else the package the distribution's flag
// names is installed; failing that the operator is told (on screen asked whether to go on)
// and RunSummaryFlags().java8Missing is set.
void InstallJava8(SystemPackageInstaller& installer);
