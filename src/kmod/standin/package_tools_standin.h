// STAND-IN, to be removed when the installation engine's APT method is on main: the apt
// names and shapes the kernel-module code calls, with just enough behaviour for its steps
// and tests. Remove this folder and include the real header instead; tests that set the
// consent answer use the engine's own test hook then.
//
//   if (!InstallPackageViaApt("linux-headers-6.1.0-18-amd64") && HasAptConsent()) ...
#pragma once

#include <string>

// True when "dpkg -s <name>" says the package is installed, or when the consent answer is
// 1 and apt-get installed it.
bool InstallPackageViaApt(const std::string& name);
bool HasAptConsent();

// Test hook of the stand-in: the consent answer (-1 not asked, 0 refused, 1 agreed).
void SetAptConsentForTesting(int apt);
