// Values of the machine's /etc/os-release that the package steps look at: a key's value,
// and whether the machine runs an AlmaLinux release whose repositories are gone.
//
//   std::string version;
//   if (IsDeprecatedAlmaLinux(version)) ...;   // version "9.1"
#pragma once

#include <string>

// The value of the first line that begins with `key` (given with its "="), without line
// ends and double quotes; false, the value untouched, when no line has it or there is no
// file.
bool ReadOsReleaseValue(std::string& value, const char* key);
// ALMALINUX_MANTISBT_PROJECT_VERSION into `version`; true when it is "9.0", "9.1" or "9.2".
bool IsDeprecatedAlmaLinux(std::string& version);
