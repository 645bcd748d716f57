// STAND-IN, to be removed when the installation engine's system-package functions and the
// setup driver's build checks are on main: the names and shapes the kernel-module code
// calls, with just enough behaviour for its steps and tests. Remove this folder and
// include the real headers instead; tests that set the consent answer use the engine's
// own test hook then.
//
//   if (!InstallPackageViaYum("kernel-devel-4.18.0", "") && HasYumConsent()) ...
#pragma once

#include <string>

#include "core/error/error.h"

// Empty with --skip-prereq-check or when "/lib/modules/<release>/build" is a directory;
// else error 0x2E40002. (The real check also compiles a test object.)
Common::Error check_build_dir();
// Empty when "<name> --version" exits with 0; else error 0x2E40002.
Common::Error check_package(const char* name);

// True when "LANG=C rpm -q '<name>'" says the package is installed, or when the consent
// answer is 1 and yum installed it.
bool InstallPackageViaYum(const std::string& name, const std::string& installName);
bool HasYumConsent();
// The same through "dpkg -s" and apt-get.
bool InstallPackageViaApt(const std::string& name);
bool HasAptConsent();

// Test hook of the stand-in: the consent answers (-1 not asked, 0 refused, 1 agreed).
void SetPackageConsentForTesting(int yum, int apt);
