// Where the product lives on the machine, from the named strings of the resource archive
// (defaults when a string is absent), and the free-space log line of the run.
//
//   GetProductLibDir();          // "/usr/lib/Tolvane"
//   GetSystemLibsConfigPath();   // "/usr/lib/Tolvane/system_libs/config"
#pragma once

#include <string>

// "/usr/lib/" + brand_name (default "Tolvane"); computed once.
const std::string& GetProductLibDir();
const std::string& ProductLibDir();
// The library directory + "/" + product_family_short_name (default "KeepAndMend").
const std::string& GetProductFamilyDir();
const std::string& ProductFamilyDir();
// The family directory + "/Common".
const std::string& GetFamilyCommonDir();
// The library directory + "/system_libs", and its exported-variables file "config".
std::string GetSystemLibsDir();
std::string GetSystemLibsConfigPath();
// The family directory + "/role_is_dms" (empty with an empty family directory).
std::string GetDmsRoleFilePath();

// Logs "Available space for" and the free KiB of /usr/lib, /var/lib, /tmp, /var/tmp and
// /opt as df reports them ("?" when it cannot).
void LogAvailableSpace();
